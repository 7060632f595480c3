import { defineStore } from 'pinia'
import type { FilesBases } from '@/utils/types'
import { firstActiveFilesBases } from '@/boot/firstPage'

export const useFilesBasesStore = defineStore('filesBases', {
  state: () => ({ filesBases: [] as FilesBases[] }),
  getters: {
    filesBasesStatus: (state) => state.filesBases.filter((f) => f.status),
    filesBasesFirst(): FilesBases | undefined {
      return firstActiveFilesBases(this.filesBases)
    },
  },
  actions: {
    init(list: FilesBases[]) {
      this.filesBases = list ?? []
    },
    add(record: FilesBases) {
      this.filesBases.push(record)
    },
    getPerformerRelatedFilesBases(performerBasesId: string) {
      return this.filesBases.filter((f) =>
        (f.filesRelatedPerformerBases ?? []).some((r) => r.performerBases_id === performerBasesId),
      )
    },
    getPerformerRelatedFilesBasesIds(performerBasesId: string) {
      return this.getPerformerRelatedFilesBases(performerBasesId).map((f) => f.id)
    },
    getMainPerformerBasesIdByFilesBasesId(filesBasesId: string): string {
      const record = this.filesBases.find((f) => f.id === filesBasesId)
      return (record?.filesRelatedPerformerBases ?? []).find((r) => r.main)?.performerBases_id ?? ''
    },
    getPerformerBasesIdsByFilesBasesId(filesBasesId: string): string[] {
      const record = this.filesBases.find((f) => f.id === filesBasesId)
      return (record?.filesRelatedPerformerBases ?? []).map((r) => r.performerBases_id)
    },
  },
})
