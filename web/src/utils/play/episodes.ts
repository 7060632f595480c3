import type { DramaSeries, Resource } from '@/utils/types'

// The last non-empty segment of an episode path, backslashes read as slashes.
export function episodeFileName(src: string): string {
  const parts = src.replace(/\\/g, '/').split('/').filter((part) => part !== '')
  return parts.length ? parts[parts.length - 1] : ''
}

// The route's episode when the resource has it, else the first one.
export function chooseEpisode(resource: Pick<Resource, 'dramaSeries'>, wanted: string): DramaSeries | undefined {
  const list = resource.dramaSeries ?? []
  return list.find((episode) => episode.id === wanted) ?? list[0]
}
