import { ElMessage } from 'element-plus'
import { useAppStore } from '@/stores/app'
import { useSearchStore } from '@/stores/search'
import { request } from './request'
import { earlyFirstPage } from '@/boot/earlyAnswers'
import { firstPageBody, pageLimitOf } from '@/boot/firstPage'
import { createResourceList, type ResourceListAnswer, type ResourceListBody, type ResourceListDeps } from './resourceList'

const fetchPage = (body: ResourceListBody) => request({ method: 'post', url: '/resource/dataList', data: body }) as Promise<ResourceListAnswer>

function listDeps(): Omit<ResourceListDeps, 'fetch' | 'prefetched' | 'onError'> {
  const app = useAppStore()
  const search = useSearchStore()
  return {
    filesBasesId: () => app.currentFilesBases.id ?? '',
    searchData: () => search.searchData,
    pageLimit: () => pageLimitOf(app.currentConfigApp),
  }
}

// The first page asked for at start-up, before any list view exists (by the page's head, when it
// asked for the same); the first list reset with the very same request takes its answer instead
// of sending another.
let firstPage: { key: string; answer: Promise<ResourceListAnswer> } | undefined

export function prefetchFirstPage() {
  const deps = listDeps()
  const body = firstPageBody(deps.filesBasesId(), deps.pageLimit(), deps.searchData())
  const key = JSON.stringify(body)
  firstPage = { key, answer: earlyFirstPage(key).then((early) => early ?? fetchPage(body)) }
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
