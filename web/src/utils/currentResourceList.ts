import { ElMessage } from 'element-plus'
import { useAppStore } from '@/stores/app'
import { useSearchStore } from '@/stores/search'
import { request } from './request'
import { createResourceList } from './resourceList'

// The resource list of the current files base, filtered by the search store.
export function createCurrentResourceList() {
  const app = useAppStore()
  const search = useSearchStore()
  return createResourceList({
    fetch: (body) => request({ method: 'post', url: '/resource/dataList', data: body }),
    filesBasesId: () => app.currentFilesBases.id ?? '',
    searchData: () => search.searchData,
    pageLimit: () => Number(app.currentConfigApp.pageLimit) || 32,
    onError: (msg) => ElMessage.error(msg),
  })
}
