import type { SearchLogic, SearchSort } from '@/setup/enumerations'

// The search terms of the list views, kept apart from the store so the page's early requests
// (boot/earlyRequests.ts) can build the first page's request without the store's code.
export interface SearchGroup {
  logic: SearchLogic
  options: string[]
}

export interface SearchData {
  searchTextSlc: string[]
  sort: SearchSort
  country: SearchGroup
  definition: SearchGroup
  year: SearchGroup
  star: SearchGroup
  performer: SearchGroup
  cup: SearchGroup
  tag: Record<string, SearchGroup>
}

export const newGroup = (): SearchGroup => ({ logic: 'single', options: [] })

export const newSearchData = (): SearchData => ({
  searchTextSlc: [],
  sort: 'addTimeDesc',
  country: newGroup(),
  definition: newGroup(),
  year: newGroup(),
  star: newGroup(),
  performer: newGroup(),
  cup: newGroup(),
  tag: {},
})
