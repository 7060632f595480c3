import { defineStore } from 'pinia'
import type { PerformerBases } from '@/utils/types'
import { useFilesBasesStore } from './filesBases'

export const usePerformerBasesStore = defineStore('performerBases', {
  state: () => ({ performerBases: [] as PerformerBases[] }),
  getters: {
    activeFirstPerformerBases: (state) => state.performerBases.find((p) => p.status),
    activeFirstPerformerBasesId(): string {
      return this.activeFirstPerformerBases?.id ?? ''
    },
  },
  actions: {
    init(list: PerformerBases[]) {
      this.performerBases = list ?? []
    },
    add(record: PerformerBases) {
      this.performerBases.push(record)
    },
    getPerformerBasesById(id: string) {
      return this.performerBases.find((p) => p.id === id)
    },
    listByIds(ids: string[]) {
      return this.performerBases.filter((p) => ids.includes(p.id))
    },
    listByFilesBasesId(filesBasesId: string) {
      return this.listByIds(useFilesBasesStore().getPerformerBasesIdsByFilesBasesId(filesBasesId))
    },
    update(record: PerformerBases) {
      const index = this.performerBases.findIndex((p) => p.id === record.id)
      if (index >= 0) this.performerBases[index] = record
    },
  },
})
