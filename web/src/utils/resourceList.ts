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

export type ResourceListAnswer = ApiResult<{ dataList: Resource[] | null; total: number }>

export interface ResourceListDeps {
  fetch: (body: ResourceListBody) => Promise<ResourceListAnswer>
  // an answer already on its way for exactly this body (the first page, asked for at start-up)
  prefetched?: (body: ResourceListBody) => Promise<ResourceListAnswer> | undefined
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

  const currentBody = (): ResourceListBody => ({
    fetchCount: state.fetchCount,
    page: state.page,
    limit: state.pageSize,
    filesBasesId: deps.filesBasesId(),
    searchData: deps.searchData(),
  })

  async function run(answerFor: (body: ResourceListBody) => Promise<ResourceListAnswer>) {
    const waiters = waiting
    waiting = []
    const mine = ++sequence
    const withCount = state.fetchCount
    state.loading = true
    const answer = await answerFor(currentBody())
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
  }

  const send = debounce(() => void run(deps.fetch), deps.wait ?? 200)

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
        // an answer already on its way needs no debounce
        const early = deps.prefetched?.(currentBody())
        if (!early) return await requestPage()
        const done = new Promise<boolean>((resolve) => waiting.push(resolve))
        void run(() => early)
        return await done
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
