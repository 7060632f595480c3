// Pure rules of the resource form and the details facts.
import type { CoverPosterSize } from '@/setup/defaultConfig'
import type { Resource, Tag, TagClass } from './types'
import type { Size } from './cropFit'

export interface ResourceRecord {
  id: string
  filesBases_id: string
  mode: string
  title: string
  issueNumber: string
  coverPoster: string
  coverPosterMode: number
  coverPosterWidth: number
  coverPosterHeight: number
  issuingDate: string
  country: string
  definition: string
  stars: number
  abstract: string
  status: boolean
}

export interface EpisodeEntry {
  id: string
  src: string
}

export const automaticCoverMode = -1
export const newCoverSize: Size = { width: 200, height: 200 }

export function newResourceRecord(): ResourceRecord {
  return {
    id: '',
    filesBases_id: '',
    mode: 'movies',
    title: '',
    issueNumber: '',
    coverPoster: '',
    coverPosterMode: 0,
    coverPosterWidth: 0,
    coverPosterHeight: 0,
    issuingDate: '',
    country: '',
    definition: '',
    stars: 0,
    abstract: '',
    status: true,
  }
}

// The form record of an existing resource: every key of the record that the resource carries.
export function recordFromResource(resource: Partial<Resource> & Record<string, unknown>): ResourceRecord {
  const record = newResourceRecord() as unknown as Record<string, unknown>
  for (const key of Object.keys(record)) {
    const value = resource[key]
    if (value !== undefined && value !== null) record[key] = value
  }
  return record as unknown as ResourceRecord
}

// The cover size a new picture is cut to: the remembered size for the automatic mode, otherwise
// the chosen entry of the files base's cover sizes.
export function coverTargetSize(mode: number, remembered: Size, sizes: CoverPosterSize[]): Size {
  const entry = mode === automaticCoverMode ? undefined : sizes[mode]
  return entry ? { width: entry.width, height: entry.height } : remembered
}

// The size choice stored with a cover picture of the given size: the chosen one when it has
// that size, else "自动海报", whose size is the picture's own.
export function storedCoverMode(mode: number, chosen: Size, picture: Size): number {
  return chosen.width === picture.width && chosen.height === picture.height ? mode : automaticCoverMode
}

// Height of the cover box in the form: its width (300 when unknown) at the target's ratio.
export function coverBoxHeight(boxWidth: number | undefined, target: Size): number {
  const width = boxWidth && boxWidth > 0 ? boxWidth : 300
  return target.width > 0 ? Math.round((width * target.height) / target.width) : width
}

// The resource's tags as one id list per tag class (classes in the given order).
export function tagIdsByClass(tags: Pick<Tag, 'id' | 'tagClass_id'>[], classes: Pick<TagClass, 'id'>[]): Record<string, string[]> {
  const lists: Record<string, string[]> = {}
  for (const tagClass of classes) lists[tagClass.id] = tags.filter((t) => t.tagClass_id === tagClass.id).map((t) => t.id)
  return lists
}

export function allTagIds(lists: Record<string, string[]>, classes: Pick<TagClass, 'id'>[]): string[] {
  return classes.flatMap((c) => lists[c.id] ?? [])
}

// What a form showing only `shownClasses` sends: the checked ids class by class, then the
// resource's tags of every class it does not show (disabled classes), which stay as they were.
export function tagIdsKeepingHidden(
  lists: Record<string, string[]>,
  shownClasses: Pick<TagClass, 'id'>[],
  resourceTags: Pick<Tag, 'id' | 'tagClass_id'>[],
): string[] {
  const shown = new Set(shownClasses.map((c) => c.id))
  const hidden = resourceTags.filter((t) => !shown.has(t.tagClass_id)).map((t) => t.id)
  return [...allTagIds(lists, shownClasses), ...hidden]
}

// Episode label: "1", "2", … in digit mode; "1.name" with the path's last non-empty segment.
export function episodeLabel(mode: string, index: number, src: string): string {
  if (mode === 'digit') return String(index + 1)
  const segments = src.replace(/\\/g, '/').split('/').filter((s) => s !== '')
  return `${index + 1}.${segments[segments.length - 1] ?? ''}`
}

// The size a chosen video frame is scaled to before cropping: the form's cover width (400 when
// unset), the height in proportion.
export function frameScaledSize(coverWidth: number, frame: Size): Size {
  const width = coverWidth > 0 ? coverWidth : 400
  return { width, height: frame.width > 0 ? Math.round((frame.height * width) / frame.width) : width }
}

// "胸围: 90 / 腰围: 60" style line of the measurements present.
export function measurementsLine(p: Record<string, unknown>, colon = ': '): string {
  return (
    [
      ['胸围', p.bust],
      ['腰围', p.waist],
      ['臀围', p.hip],
    ] as const
  )
    .filter(([, value]) => typeof value === 'string' && value !== '')
    .map(([label, value]) => `${label}${colon}${value}`)
    .join(' / ')
}
