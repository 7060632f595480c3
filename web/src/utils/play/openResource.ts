import { ElMessage, ElNotification } from 'element-plus'
import router from '@/router'
import { useAppStore } from '@/stores/app'
import { eventBus } from '@/utils/eventBus'
import { isPhone } from '@/utils/phone'
import { request } from '@/utils/request'
import type { Resource } from '@/utils/types'
import { decideOpen, openModeFor } from './openDecision'
import { videoUrl } from './mediaUrls'

const episodeQuery = (episodeId: string) => (episodeId ? { dramaSeriesId: episodeId } : undefined)

// Tells the server a resource (and episode) was played; nobody waits for the answer.
export function recordPlay(resourceId: string, episodeId: string) {
  void request({ url: `/play/update/${encodeURIComponent(resourceId)}`, params: episodeQuery(episodeId) })
}

async function openOnServer(resource: Resource, episodeId: string) {
  const pending = ElNotification({ type: 'success', message: `正在打开资源 ${resource.title} ...` })
  const answer = await request({
    url: `/play/open/resource/${encodeURIComponent(resource.id)}`,
    params: episodeQuery(episodeId),
  })
  if (answer.status) return
  pending.close()
  ElNotification({ type: 'error', message: `${answer.msg} ${resource.title}` })
}

// Opens a resource the way its files base wants it: a player page or dialog, the video caller,
// or the server machine's own application. Phones always get their player pages.
export function openResource(resource: Resource, episodeId = '') {
  const episode = episodeId || resource.dramaSeries?.[0]?.id || ''
  const settings = useAppStore().currentConfigApp
  const action = decideOpen({ mode: resource.mode, resourceId: resource.id, episodeId: episode, phone: isPhone(), settings })
  // a mode with an open mode but no page of its own (netDisk, videoLink, files on phones) still
  // counts as played, then ends on the main view with the message
  if (openModeFor(resource.mode, settings)) recordPlay(resource.id, episode)
  if (action.kind === 'unknown') {
    ElMessage.error('未知的资源类型')
    return
  }
  switch (action.kind) {
    case 'route':
      void router.push(action.path)
      break
    case 'dialog':
      eventBus.emit('resource-dialog-play-start', { resourceId: resource.id, dramaSeriesId: episode })
      break
    case 'noSource':
      ElNotification({ type: 'error', message: '无播放源' })
      break
    case 'cloud':
      eventBus.emit('playClound', { resourceId: resource.id, dramaSeriesId: episode, playSrc: videoUrl(episode) })
      break
    case 'system':
      void openOnServer(resource, episode)
      break
  }
}

// Asks the server to open one episode with its default application; answers whether it did.
export async function openEpisodeOnServer(episodeId: string): Promise<boolean> {
  if (!episodeId) return false
  const pending = ElNotification({ type: 'success', message: '正在打开频 ...' })
  const answer = await request({ url: `/play/open/dramaSeries/${encodeURIComponent(episodeId)}` })
  if (!answer.status) {
    pending.close()
    ElNotification({ type: 'error', message: `打开失败: ${answer.msg}` })
    return false
  }
  setTimeout(() => pending.close(), 1500)
  return true
}
