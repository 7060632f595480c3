import type { Performer, Resource } from './types'

export function coverPosterUrl(resource: Pick<Resource, 'filesBases_id' | 'coverPoster'>): string {
  return resource.coverPoster ? `/api/resCoverPoster/${resource.filesBases_id}/${resource.coverPoster}` : ''
}

export function performerPhotoUrl(performer: Pick<Performer, 'performerBases_id' | 'photo'>): string {
  return performer.photo ? `/api/performerFace/${performer.performerBases_id}/${performer.photo}` : ''
}
