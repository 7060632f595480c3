import type { DisplayConfig } from '@/setup/defaultConfig'
import { newSearchData, type SearchData } from '@/stores/searchData'
import type { ResourceListBody } from '@/utils/resourceList'
import type { FilesBases } from '@/utils/types'

// What the start of the client asks for, shared by the client and the page's early requests
// (earlyRequests.ts), which must ask for exactly the same.

// the pages a start can land on that show the resource list ("/" goes on to "/mobile" on phones)
export const listPaths = ['/', '/mobile']

// the files base a start opens
export const firstActiveFilesBases = (list: FilesBases[]) => list.find((f) => f.status)

export const pageLimitOf = (config: DisplayConfig) => Number(config.pageLimit) || 32

// a list's first page, with its total
export const firstPageBody = (filesBasesId: string, limit: number, searchData: SearchData = newSearchData()): ResourceListBody => ({
  fetchCount: true,
  page: 1,
  limit,
  filesBasesId,
  searchData,
})
