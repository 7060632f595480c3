import { ElMessage } from 'element-plus'
import { useAppStore } from '@/stores/app'
import { useSearchStore } from '@/stores/search'
import { request } from './request'
import { createResourceList, type ResourceListAnswer, type ResourceListBody, type ResourceListDeps } from './resourceList'

const fetchPage = (body: ResourceListBody) => request({ method: 'post', url: '/resource/dataList', data: body }) as Promise<ResourceListAnswer>

function listDeps(): Omit<ResourceListDeps, 'fetch' | 'prefetched' | 'onError'> {
  const app = useAppStore()
  const search = useSearchStore()
  return {
    filesBasesId: () => app.currentFilesBases.id ?? '',
    searchData: () => search.searchData,
    pageLimit: () => Number(app.currentConfigApp.pageLimit) || 32,
  }
}

// The first page asked for at start-up, before any list view exists; the first list reset with
// the very same request takes its answer instead of sending another.
let firstPage: { key: string; answer: Promise<ResourceListAnswer> } | undefined

export function prefetchFirstPage() {
  const deps = listDeps()
  const body: ResourceListBody = {
    fetchCount: true,
    page: 1,
    limit: deps.pageLimit(),
    filesBasesId: deps.filesBasesId(),
    searchData: deps.searchData(),
  }
  firstPage = { key: JSON.stringify(body), answer: fetchPage(body) }
}

function takeFirstPage(body: ResourceListBody): Promise<ResourceListAnswer> | undefined {
  const taken = firstPage
  firstPage = undefined
  return taken && taken.key === JSON.stringify(body) ? taken.answer : undefined
}

// The resource list of the current files base, filtered by the search store.
export function createCurrentResourceList() {
  return createResourceList({
    ...listDeps(),
    fetch: fetchPage,
    prefetched: takeFirstPage,
    onError: (msg) => ElMessage.error(msg),
  })
}
