import { ref } from 'vue'
import { ElMessage } from 'element-plus'
import { request } from '@/utils/request'

// The picture names of an episode's folder, in display order.
export function useEpisodeImages() {
  const names = ref<string[]>([])

  async function loadImages(episodeId: string): Promise<boolean> {
    names.value = []
    if (!episodeId) return false
    const answer = await request<string[]>({ url: `/files/list/image/${encodeURIComponent(episodeId)}` })
    if (!answer.status) {
      ElMessage.error(answer.msg)
      return false
    }
    names.value = answer.data ?? []
    return true
  }

  return { names, loadImages }
}
