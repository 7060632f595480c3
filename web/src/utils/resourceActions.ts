import { ElMessage } from 'element-plus'
import router from '@/router'
import { confirmBox } from './confirm'
import { isPhone } from './phone'
import { loading } from './loading'
import { request } from './request'
import type { Resource } from './types'

const playKind: Record<string, string> = { comic: 'comic', atlas: 'atlas' }

// Opens a resource (at an episode when given) in its player route (phones use the phone player routes).
export function openResource(resource: Resource, episodeId = '') {
  const kind = playKind[resource.mode] ?? 'movies'
  const episode = episodeId ? `/${encodeURIComponent(episodeId)}` : ''
  void router.push(`/play/${kind}${isPhone() ? 'Mobile' : ''}/${encodeURIComponent(resource.id)}${episode}`)
}

export async function openResourceFolder(resource: Resource) {
  const answer = await request({ url: `/play/open/resource/folder/${encodeURIComponent(resource.id)}` })
  if (!answer.status) ElMessage.error(answer.msg)
}

async function deleteOne(resource: Resource): Promise<boolean> {
  const answer = await request({ method: 'delete', url: `/resource/delete/${encodeURIComponent(resource.id)}` })
  if (answer.status) ElMessage.success('删除成功')
  else ElMessage.error(answer.msg)
  return answer.status
}

// Asks first, then deletes one resource and runs the follow-up after a success.
export function deleteResource(resource: Resource, followUp: () => void) {
  confirmBox(`确定要删除【${resource.title}】吗？`, async () => {
    if (await deleteOne(resource)) followUp()
  })
}

// Deletes the selected resources one after another, then runs the follow-up once.
export function deleteResources(resources: Resource[], followUp: () => void) {
  if (resources.length === 0) {
    ElMessage.error('请选择要删除的资源')
    return
  }
  confirmBox(`确定要删除当前选中的 ${resources.length} 个资源吗？`, async () => {
    loading.show()
    try {
      for (const resource of resources) await deleteOne(resource)
      followUp()
    } finally {
      loading.hide()
    }
  })
}
