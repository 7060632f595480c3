// Default records (never handed out: readers get deep copies): the per-files-base display configuration (stored by the server as the JSON
// text config_json_data), the import configuration and the application settings form, with
// the rules that lay a stored record over its defaults. Every reader gets its own deep copy, so
// editing a form never changes what a later reader receives.
import {
  coverFileBaseNames, imageSuffixes, nfoAbstracts, nfoIssueNumbers, nfoIssuingDates,
  nfoPerformerNames, nfoPerformerThumbs, nfoRoots, nfoTags, nfoTitles, videoSuffixes,
} from './enumerations'

export interface CoverPosterSize {
  name: string
  width: number
  height: number
  type: 'default' | 'diy'
}

const displayConfigDefaults = {
  // read by the views
  leftDisplay: ['sort', 'country', 'definition', 'year', 'starRating', 'performer', 'diyTag'],
  leftColumnWidth: 319,
  leftColumnMode: 'fixed',
  country: ['China', 'Japan', 'SouthKorea', 'America', 'England', 'France', 'OtherCountry'],
  definition: ['8K', '4K', '2K', '1080P', '720P', 'HighDefinition', 'StandardDefinition'],
  tagMode: 'fixed',
  performerPhoto: true,
  shieldNoPerformerPhoto: true,
  performerShowNum: 12,
  performerPreferred: [] as string[],
  plugInUnit_Cup: false,
  plugInUnit_Cup_Text: 'Cup',
  pageLimit: 32,
  resourcesShowMode: 'coverPoster',
  coverPosterBoxInfoWidth: 200,
  coverPosterWaterfallColumn: 8,
  detailsDramaSeriesMode: 'fileName',
  resourceDetailsShowMode: 'right',
  coverDisplayTagAttribute: [] as string[],
  coverDisplayTag: [] as string[],
  coverDisplayTagRgbas: ['rgba(244, 54, 16, 0.75)'],
  coverDisplayTagColors: ['#F3F3F3'],
  coverPosterData: [
    { name: 'Default 1', width: 300, height: 420, type: 'default' },
    { name: 'Default 2', width: 400, height: 275, type: 'default' },
    { name: 'Default 3', width: 524, height: 270, type: 'default' },
    { name: 'Default 4', width: 480, height: 270, type: 'default' },
  ] as CoverPosterSize[],
  coverPosterDataDefaultSelect: 0,
  coverPosterWidthStatus: false,
  coverPosterWidthBase: 316,
  coverPosterHeightStatus: true,
  coverPosterHeightBase: 218,
  openResModeMovies: 'soft',
  openResModeMovies_SoftType: 'windows',
  openResModeComic: 'soft',
  openResModeAtlas: 'soft',
  performer_Text: '',
  director_Text: '',
  performer_photo: '',
  // carried in the stored record, read by no view
  sortMode: 'desc',
  historyModule: true,
  hotModule: true,
  youLikeModule: true,
  historyNumber: 10,
  hotNumber: 10,
  youLikeNumber: 10,
  youLikeWordNumber: 3,
  youLikeTagClass: [] as string[],
  showPreviewImage: false,
  previewImageFolder: '/',
  playAtlasImageWidth: 150,
  playAtlasMode: 'waterfall',
  playAtlasPageLimit: 100,
  playAtlasThumbnail: true,
  playComicMode: 'fullScreen',
  playComicrReadingMode: false,
  routeConversion: [] as unknown[],
  definitionRgba: 'rgba(155, 88, 182,0.5)',
  definitionFontColor: '#F3F3F3',
  coverDisplayTagRgba: 'rgba(244, 54, 16,0.5)',
  coverDisplayTagColor: '#F3F3F3',
  randomPosterStatus: false,
  randomPosterPath: '',
  randomPosterAutoSize: false,
  randomPosterWidth: 156,
  randomPosterHeight: 218,
}

export type DisplayConfig = typeof displayConfigDefaults & Record<string, unknown>

export const diyCoverPosterSize = (): CoverPosterSize => ({ name: 'DiyCover', width: 480, height: 270, type: 'diy' })

const scanDiskDefaults = {
  scanDiskPaths: [] as string[],
  videoSuffixName: videoSuffixes,
  autoGetVideoDefinition: true,
  coverPosterMatchName: coverFileBaseNames,
  coverPosterFuzzyMatch: true,
  coverPosterUseRandomImageIfNoMatch: false,
  resourceNamingMode: 'fileName',
  coverPosterSuffixName: imageSuffixes,
  coverPosterType: -1,
  coverPosterWidth: 0,
  coverPosterHeight: 0,
  autoCreatePoster: true,
  checkPath: true,
  folderToSeries: false,
  folderToSeriesSort: false,
  nfo: {
    nfoStatus: true,
    roots: nfoRoots,
    titles: nfoTitles,
    issueNumbers: nfoIssueNumbers,
    issuingDates: nfoIssuingDates,
    abstracts: nfoAbstracts,
    tags: nfoTags,
    tagAutoCreate: true,
    performerNames: nfoPerformerNames,
    performerMatchAliasName: true,
    performerAutoCreate: true,
    performerThumbs: nfoPerformerThumbs,
  },
}
export type ScanDiskConfig = typeof scanDiskDefaults & Record<string, unknown>

const appSettingsDefaults = {
  logoName: 'Trovix',
  isAdminLogin: false,
  adminPassword: '',
  isAutoCreateM3u8: false,
  language: 'zhCn',
  notAllowServerOpenFile: false,
  playVideoFormats: ['h264', 'vp8', 'vp9', 'av1', 'hevc'],
  // the audio picker also offers "ac3", which the default list leaves out
  playAudioFormats: ['aac', 'opus', 'mp3', 'vorbis', 'pcm_s16le', 'pcm_s24le'],
}
export type AppSettings = typeof appSettingsDefaults

function deepCopy<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T
}

export const defaultDisplayConfig = (): DisplayConfig => deepCopy(displayConfigDefaults) as DisplayConfig
export const defaultScanDiskConfig = (): ScanDiskConfig => deepCopy(scanDiskDefaults) as ScanDiskConfig
export const defaultAppSettings = (): AppSettings => deepCopy(appSettingsDefaults)

// A stored JSON text read as an object; anything that is not a JSON object counts as absent, so
// a damaged record falls back to the defaults instead of breaking the view.
function parseStoredObject(stored: string | null | undefined): Record<string, unknown> | null {
  if (!stored) return null
  try {
    const value = JSON.parse(stored)
    return value !== null && typeof value === 'object' && !Array.isArray(value) ? value : null
  } catch {
    return null
  }
}

// Display configuration of the current files base: stored keys win, defaults fill the rest,
// unknown stored keys are kept.
export function displayConfigForBrowsing(stored: string | null | undefined): DisplayConfig {
  const config = defaultDisplayConfig()
  const parsed = parseStoredObject(stored)
  return parsed ? Object.assign(config, deepCopy(parsed)) : config
}

// Display configuration in the files-base settings form: only the keys the defaults know, so a
// save writes exactly the default key set.
export function displayConfigForSettings(stored: string | null | undefined): DisplayConfig {
  const config = defaultDisplayConfig()
  const parsed = parseStoredObject(stored)
  if (!parsed) return config
  for (const key of Object.keys(config)) {
    if (key in parsed) (config as Record<string, unknown>)[key] = deepCopy(parsed[key])
  }
  return config
}

// Import configuration: stored keys win; a stored "nfo" object replaces the default one whole.
export function scanDiskConfigFromStored(stored: string | null | undefined): ScanDiskConfig {
  const config = defaultScanDiskConfig()
  const parsed = parseStoredObject(stored)
  return parsed ? Object.assign(config, deepCopy(parsed)) : config
}

export const displayConfigKeyCount = Object.keys(displayConfigDefaults).length
