// Records as the server answers them.
export interface FilesRelatedPerformerBases {
  id: string
  filesBases_id: string
  performerBases_id: string
  main: boolean
}

export interface FilesBasesSetting {
  filesBases_id: string
  config_json_data: string
}

export interface FilesBases {
  id: string
  name: string
  sort: number
  addTime: string | null
  status: boolean
  filesRelatedPerformerBases: FilesRelatedPerformerBases[] | null
  filesBasesSetting?: FilesBasesSetting
}

export interface PerformerBases {
  id: string
  name: string
  sort: number
  status: boolean
}

export interface Performer {
  id: string
  performerBases_id: string
  name: string
  aliasName: string
  birthday: string
  nationality: string
  photo: string
  cup: string
  [key: string]: unknown
}

export interface TagClass {
  id: string
  filesBases_id: string
  name: string
  leftShow: boolean
  sort: number
  status: boolean
}

export interface Tag {
  id: string
  tagClass_id: string
  name: string
  sort: number
  status: boolean
  keyWords?: string
  hot?: number
}

export interface DramaSeries {
  id: string
  resources_id: string
  src: string
  sort: number
}

export interface Resource {
  id: string
  filesBases_id: string
  title: string
  issueNumber: string
  mode: string
  coverPoster: string
  coverPosterMode?: number
  coverPosterWidth: number
  coverPosterHeight: number
  issuingDate: string | null
  country: string
  definition: string
  stars: number
  hot: number
  abstract: string
  addTime: string | null
  tags: Tag[] | null
  performers: Performer[] | null
  directors: Performer[] | null
  dramaSeries: DramaSeries[] | null
}

export interface AppConfig {
  logoName?: string
  isAdminLogin?: boolean
}
