// The pure half of opening a resource: which way it opens and where it goes. The side effects
// (requests, navigation, notifications) live in openResource.ts.

export type OpenMode = 'soft' | 'cloundPlay' | 'system'

export interface OpenSettings {
  openResModeMovies?: string
  openResModeComic?: string
  openResModeAtlas?: string
  openResModeMovies_SoftType?: string
}

// Client pages that exist for a resource mode; other modes have no page of their own.
const desktopPages = new Set(['movies', 'comic', 'atlas'])
// Modes read in the client's own readers: the player dialog shows videos only, so these open
// their readers whatever the player type.
const readerModes = new Set(['comic', 'atlas'])

export function openModeFor(mode: string, settings: OpenSettings): OpenMode | undefined {
  switch (mode) {
    case 'movies':
      return settings.openResModeMovies as OpenMode
    case 'comic':
      return settings.openResModeComic as OpenMode
    case 'atlas':
      return settings.openResModeAtlas as OpenMode
    case 'files':
      return 'system'
    case 'netDisk':
    case 'videoLink':
      return 'soft'
    default:
      return undefined
  }
}

export function playPath(mode: string, resourceId: string, episodeId: string, phone: boolean): string {
  const tail = episodeId ? `/${encodeURIComponent(episodeId)}` : ''
  return `/play/${mode}${phone ? 'Mobile' : ''}/${encodeURIComponent(resourceId)}${tail}`
}

export type OpenAction =
  | { kind: 'unknown' }
  | { kind: 'route'; path: string }
  | { kind: 'dialog' }
  | { kind: 'noSource' }
  | { kind: 'cloud' }
  | { kind: 'system' }

export interface OpenInput {
  mode: string
  resourceId: string
  episodeId: string
  phone: boolean
  settings: OpenSettings
}

// What opening does once the play is recorded. A route to a page the client does not have ends
// as 'unknown' (the caller shows "未知的资源类型" on the main view) instead of a blank page.
export function decideOpen({ mode, resourceId, episodeId, phone, settings }: OpenInput): OpenAction {
  const openMode = openModeFor(mode, settings)
  if (!openMode) return { kind: 'unknown' }
  const toPage = (): OpenAction =>
    desktopPages.has(mode) ? { kind: 'route', path: playPath(mode, resourceId, episodeId, phone) } : { kind: 'unknown' }
  if (phone) return toPage()
  switch (openMode) {
    case 'soft':
      return settings.openResModeMovies_SoftType === 'dialog' && !readerModes.has(mode) ? { kind: 'dialog' } : toPage()
    case 'cloundPlay':
      return episodeId ? { kind: 'cloud' } : { kind: 'noSource' }
    case 'system':
      return { kind: 'system' }
    default:
      return { kind: 'unknown' }
  }
}
