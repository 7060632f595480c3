import { reactive } from 'vue'
import type { ApiResult } from './request'
import type { SearchData } from '@/stores/search'
import type { Resource } from './types'
import { debounce } from './timing'

export interface ResourceListBody {
  fetchCount: boolean
  page: number
  limit: number
  filesBasesId: string
  searchData: SearchData
}

export interface ResourceListDeps {
  fetch: (body: ResourceListBody) => Promise<ApiResult<{ dataList: Resource[] | null; total: number }>>
  filesBasesId: () => string
  searchData: () => SearchData
  pageLimit: () => number
  onError: (msg: string) => void
  wait?: number
}

// The paged resource list of one view: resets count the total, page changes do not, and a burst
// of calls within the debounce time sends one request. Only the newest request's answer is
// applied, so a slow earlier answer never overwrites a later one.
export function createResourceList(deps: ResourceListDeps) {
  const state = reactive({
    list: [] as Resource[],
    total: 0,
    page: 1,
    pageSize: deps.pageLimit(),
    fetchCount: true,
    resetting: false,
    loading: false,
  })
  let waiting: ((ok: boolean) => void)[] = []
  let sequence = 0
  let resets = 0

  const send = debounce(async () => {
    const waiters = waiting
    waiting = []
    const mine = ++sequence
    const withCount = state.fetchCount
    state.loading = true
    const answer = await deps.fetch({
      fetchCount: withCount,
      page: state.page,
      limit: state.pageSize,
      filesBasesId: deps.filesBasesId(),
      searchData: deps.searchData(),
    })
    if (mine !== sequence) {
      waiters.forEach((w) => w(false))
      return
    }
    state.loading = false
    if (answer.status) {
      state.list = answer.data?.dataList ?? []
      if (withCount) {
        state.total = answer.data?.total ?? 0
        state.fetchCount = false
      }
    } else {
      deps.onError(answer.msg)
    }
    waiters.forEach((w) => w(answer.status))
  }, deps.wait ?? 200)

  const requestPage = () =>
    new Promise<boolean>((resolve) => {
      waiting.push(resolve)
      send()
    })

  return {
    state,
    async reset(): Promise<boolean> {
      const myReset = ++resets
      state.resetting = true
      state.list = []
      state.total = 0
      state.fetchCount = true
      state.page = 1
      state.pageSize = deps.pageLimit()
      try {
        return await requestPage()
      } finally {
        if (myReset === resets) state.resetting = false
      }
    },
    async changePage(page: number): Promise<boolean> {
      if (state.resetting) return false
      state.page = page
      return requestPage()
    },
    // The current page again, with a new total when asked.
    async reload(withCount: boolean): Promise<boolean> {
      if (withCount) state.fetchCount = true
      return requestPage()
    },
  }
}
