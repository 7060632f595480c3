// The value sets the client sends to the server and reads back, and the option lists its pickers
// and the sidebar offer. Every value travels as the text shown.

export const searchLogics = ['single', 'multiAnd', 'multiOr', 'not'] as const
export type SearchLogic = (typeof searchLogics)[number]
export const searchLogicLabels: Record<SearchLogic, string> = {
  single: '单选',
  multiAnd: '多选(与)',
  multiOr: '多选(或)',
  not: '非',
}

export const searchSorts = [
  'addTimeDesc', 'addTimeAsc', 'issueNumberDesc', 'issueNumberAsc', 'starDesc', 'starAsc',
  'titleDesc', 'titleAsc', 'history', 'hot', 'youLike',
] as const
export type SearchSort = (typeof searchSorts)[number]
// "youLike" is never offered by a view
export const offeredSorts: SearchSort[] = searchSorts.filter((s) => s !== 'youLike')

export const resourceModes = ['movies', 'comic', 'atlas', 'files', 'videoLink', 'netDisk'] as const
export type ResourceMode = (typeof resourceModes)[number]

export const openModes = ['soft', 'cloundPlay', 'system'] as const
export const softPlayerTypes = ['windows', 'dialog'] as const

export const sidebarGroupTypes = [
  'sort', 'country', 'definition', 'year', 'starRating', 'performer', 'diyTag', 'cup',
] as const
export type SidebarGroupType = (typeof sidebarGroupTypes)[number]

export const careerTypes = ['all', 'performer', 'director'] as const
export const settingsTypes = ['app', 'importScanDisk', 'importNfo', 'importSimple'] as const
export const headerModes = ['index', 'goBack'] as const
export type HeaderMode = (typeof headerModes)[number]
export const episodeLabelModes = ['fileName', 'digit'] as const
export const resourceNamingModes = ['fileName', 'dirName', 'dirFileName', 'fullPathName'] as const
export const resourceNamingModeLabels = {
  fileName: '文件名',
  dirName: '目录名',
  dirFileName: '目录名+文件名',
  fullPathName: '全路径名',
}

export const countriesByContinent: { group: string; countries: string[] }[] = [
  {
    group: 'Asia',
    countries: ['China', 'Japan', 'India', 'SaudiArabia', 'SouthKorea', 'NorthKorea', 'Philippines',
      'Singapore', 'Kazakhstan', 'Indonesia', 'Iraq', 'Afghanistan', 'Pakistan', 'Turkey'],
  },
  {
    group: 'Europe',
    countries: ['England', 'France', 'Germany', 'Italy', 'Russia', 'Norway', 'Iceland', 'Denmark',
      'Ukraine', 'Poland', 'Netherlands', 'Greece', 'Spain', 'Portugal'],
  },
  {
    group: 'America',
    countries: ['America', 'Canada', 'Mexico', 'CostaRica', 'Cuba', 'Jamaica', 'Brazil', 'Chile',
      'Argentina', 'Peru'],
  },
  { group: 'Oceania', countries: ['Australia', 'NewZealand', 'Tuvalu', 'PapuaNewGuinea'] },
  { group: 'Africa', countries: ['Egypt', 'SouthAfrica', 'Ethiopia', 'Congo', 'Zimbabwe', 'Madagascar'] },
  { group: 'OtherCountry', countries: ['OtherCountry'] },
]

export const definitions = ['8K', '4K', '2K', '1080P', '720P', 'HighDefinition', 'StandardDefinition']
export const cupSizes = [...'ABCDEFGHIJKLMNO'.split(''), 'Max']
export const leftDisplayChoices = ['sort', 'country', 'definition', 'year', 'starRating', 'performer', 'diyTag']
export const leftColumnModes = ['fixed', 'float'] as const
export const tagModes = ['fixed', 'auto'] as const
export const resourcesShowModes = [
  'coverPoster', 'coverPosterBox', 'coverPosterWaterfall', 'shortVideo', 'table',
] as const
export type ResourcesShowMode = (typeof resourcesShowModes)[number]
export const detailsShowModes = ['right', 'popup', 'none'] as const
export const videoSuffixes = ['.mp4', '.avi', '.rmvb', '.wmv', '.mov', '.mkv', '.flv', '.ts', '.webm', '.iso', '.mpg', '.m4v']
export const imageSuffixes = ['.jpg', '.jpeg', '.png', '.gif', '.bmp', '.webp', '.svg']
export const playableVideoCodecs = ['h264', 'vp8', 'vp9', 'av1', 'hevc']
export const playableAudioCodecs = ['aac', 'ac3', 'opus', 'mp3', 'vorbis', 'pcm_s16le', 'pcm_s24le']
export const coverFileBaseNames = ['cover', 'poster', 'thumb', 'thumbnail', 'fanart', 'fileName']
export const coverChipAttributes = ['definition', 'issuingDate', 'country', 'stars', 'hot'] as const
export const nfoRoots = ['movie', 'root']
export const nfoTitles = ['title', 'originaltitle', 'sorttitle']
export const nfoIssueNumbers = ['num']
export const nfoIssuingDates = ['releasedate', 'premiered', 'year']
export const nfoAbstracts = ['outline', 'plot', 'originalplot']
export const nfoTags = ['tag', 'genre']
export const nfoPerformerNames = ['actor.name', 'actor.title']
export const nfoPerformerThumbs = ['actor.thumb', 'actor.poster']
