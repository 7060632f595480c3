import { defineStore } from 'pinia'
import { request } from '@/utils/request'
import { earlyAppData, earlyFilesBasesInfo } from '@/boot/earlyAnswers'
import { displayConfigForBrowsing, type DisplayConfig } from '@/setup/defaultConfig'
import type { AppConfig, FilesBases, Performer, Tag, TagClass } from '@/utils/types'
import { useFilesBasesStore } from './filesBases'
import { usePerformerBasesStore } from './performerBases'

export interface ActionResult {
  status: boolean
  msg: string
}

export const useAppStore = defineStore('app', {
  state: () => ({
    adminResourceStatus: false,
    adminLoginStatus: false,
    appConfig: {} as AppConfig,
    currentFilesBases: {} as Partial<FilesBases>,
    currentMainPerformerBasesId: '',
    currentPerformerBasesIds: [] as string[],
    currentConfigApp: {} as DisplayConfig,
    currentTag: [] as Tag[],
    currentTagClass: [] as TagClass[],
    currentTopPreferredPerformers: [] as Performer[],
  }),
  getters: {
    getLogoName: (state) => state.appConfig?.logoName || 'Trovix',
    isAdminLogin: (state) => state.appConfig?.isAdminLogin === true,
    isAdminLoginStatus(): boolean {
      return this.isAdminLogin && this.adminLoginStatus
    },
    // the administrator rule used everywhere
    displayAdminFn(): boolean {
      return !this.isAdminLogin || this.isAdminLoginStatus
    },
    detailsViewStatus: (state) => !state.adminResourceStatus,
    currentFilesBasesAppConfig: (state) => state.currentConfigApp,
    currentPerformerText: (state) => state.currentConfigApp.performer_Text || 'performer',
    currentCupText: (state) => state.currentConfigApp.plugInUnit_Cup_Text || 'Cup',
  },
  actions: {
    async initApp(): Promise<ActionResult> {
      const answer = (await earlyAppData()) ?? (await request({ url: '/app/data' }))
      if (!answer.status) return { status: false, msg: answer.msg }
      this.appConfig = answer.data?.appConfig ?? {}
      useFilesBasesStore().init(answer.data?.filesBases ?? [])
      usePerformerBasesStore().init(answer.data?.performerBases ?? [])
      return { status: true, msg: '' }
    },
    // `whenKnown` runs as soon as the files base and its display settings are in place, before
    // its top performers load.
    async initCurrentFilesBases(filesBasesId: string, whenKnown?: () => void): Promise<ActionResult> {
      const answer =
        (await earlyFilesBasesInfo(filesBasesId)) ??
        (await request<FilesBases>({ url: `/filesBases/info/${encodeURIComponent(filesBasesId)}` }))
      if (!answer.status || !answer.data) return { status: false, msg: answer.msg }
      const record = answer.data
      const relations = record.filesRelatedPerformerBases ?? []
      this.currentFilesBases = record
      this.currentPerformerBasesIds = relations.map((r) => r.performerBases_id)
      this.currentMainPerformerBasesId =
        (relations.find((r) => r.main) ?? relations[0])?.performerBases_id ?? ''
      this.currentConfigApp = displayConfigForBrowsing(record.filesBasesSetting?.config_json_data)
      void this.initTagData(filesBasesId)
      whenKnown?.()
      const top = await request<Performer[]>({
        method: 'post',
        url: '/performer/list/top/preferred',
        data: {
          preferredIds: this.currentConfigApp.performerPreferred,
          mainPerformerBasesId: this.currentMainPerformerBasesId,
          shieldNoPerformerPhoto: this.currentConfigApp.shieldNoPerformerPhoto,
          limit: this.currentConfigApp.performerShowNum,
        },
      })
      if (!top.status) return { status: false, msg: top.msg }
      this.currentTopPreferredPerformers = top.data ?? []
      return { status: true, msg: '' }
    },
    async initTagData(filesBasesId: string) {
      const answer = await request<{ tagClass: TagClass[]; tag: Tag[] }>({
        url: `/tag/data/${encodeURIComponent(filesBasesId)}`,
      })
      if (!answer.status || !answer.data) return
      this.currentTagClass = answer.data.tagClass ?? []
      this.currentTag = answer.data.tag ?? []
    },
    currentTagsByTagClassId(tagClassId: string) {
      return this.currentTag.filter((t) => t.tagClass_id === tagClassId && t.status)
    },
    currentTagInfoById(tagId: string) {
      return this.currentTag.find((t) => t.id === tagId)
    },
    cupText(value: string, separator = ' ') {
      return value + separator + this.currentCupText
    },
  },
})
