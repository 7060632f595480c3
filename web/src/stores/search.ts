import { defineStore } from 'pinia'
import type { SearchLogic, SearchSort, SidebarGroupType } from '@/setup/enumerations'
import { newGroup, newSearchData, type SearchGroup } from './searchData'

export { newSearchData, type SearchData, type SearchGroup } from './searchData'

type PlainGroupKey = 'country' | 'definition' | 'year' | 'star' | 'performer' | 'cup'
const plainGroupOf: Partial<Record<SidebarGroupType, PlainGroupKey>> = {
  country: 'country',
  definition: 'definition',
  year: 'year',
  starRating: 'star',
  performer: 'performer',
  cup: 'cup',
}

// Performer names remembered for the filter chips, for as long as the page lives.
export const performerNames = new Map<string, string>()

export const useSearchStore = defineStore('search', {
  state: () => ({
    allId: 'all',
    allName: '全部',
    notId: 'not',
    searchData: newSearchData(),
  }),
  actions: {
    init() {
      this.clear()
    },
    // Empties the terms and every group's options; keeps the logics and the sort.
    clear() {
      const data = this.searchData
      data.searchTextSlc = []
      for (const key of Object.values(plainGroupOf)) data[key!].options = []
      for (const group of Object.values(data.tag)) group.options = []
    },
    getSearchGroup(type: SidebarGroupType, tagClassId = ''): SearchGroup | undefined {
      if (type === 'diyTag') return tagClassId ? this.getSearchDataDiyTag(tagClassId) : undefined
      const key = plainGroupOf[type]
      return key ? this.searchData[key] : undefined
    },
    getSearchDataDiyTag(tagClassId: string): SearchGroup {
      if (!this.searchData.tag[tagClassId]) this.searchData.tag[tagClassId] = newGroup()
      return this.searchData.tag[tagClassId]
    },
    setLogic(type: SidebarGroupType, logic: SearchLogic, tagClassId = '') {
      if (type === 'sort') return
      const group = this.getSearchGroup(type, tagClassId)
      if (!group || group.logic === logic) return
      group.logic = logic
      group.options = []
    },
    // Reads a group without creating a missing tag class group (safe during rendering).
    peekSearchGroup(type: SidebarGroupType, tagClassId = ''): SearchGroup | undefined {
      if (type === 'diyTag') return this.searchData.tag[tagClassId]
      return this.getSearchGroup(type)
    },
    getLogic(type: SidebarGroupType, tagClassId = ''): SearchLogic {
      if (type === 'sort') return 'single'
      return this.peekSearchGroup(type, tagClassId)?.logic ?? 'single'
    },
    setQuery(type: SidebarGroupType, value: string, tagClassId = '') {
      if (type === 'sort') {
        this.searchData.sort = value as SearchSort
        return
      }
      const group = this.getSearchGroup(type, tagClassId)
      if (!group) return
      if (value === '' || value === this.allId) {
        group.options = []
      } else if (value === this.notId) {
        group.options = [this.notId]
        group.logic = 'single'
      } else if (group.logic === 'single') {
        group.options = group.options.length === 1 && group.options[0] === value ? [] : [value]
      } else {
        const at = group.options.indexOf(value)
        if (at >= 0) group.options.splice(at, 1)
        else group.options.push(value)
      }
    },
    setQueryPerformer(performerId: string, name: string) {
      performerNames.set(performerId, name)
      this.setLogic('performer', 'single')
      this.setQuery('performer', performerId)
    },
    checkSelected(type: SidebarGroupType, value: string, tagClassId = ''): boolean {
      if (type === 'sort') return this.searchData.sort === value
      const group = this.peekSearchGroup(type, tagClassId)
      if (!group) return value === this.allId
      if (value === this.allId && group.options.length === 0) return true
      return group.options.includes(value)
    },
    deleteDiyTagById(tagId: string) {
      for (const group of Object.values(this.searchData.tag)) {
        const at = group.options.indexOf(tagId)
        if (at >= 0) {
          group.options.splice(at, 1)
          return
        }
      }
    },
  },
})
