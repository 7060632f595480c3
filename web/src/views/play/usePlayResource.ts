import { ref } from 'vue'
import { ElMessage } from 'element-plus'
import { request } from '@/utils/request'
import type { DramaSeries, Resource } from '@/utils/types'
import { chooseEpisode } from '@/utils/play/episodes'

// Loads the resource of a play or reader page and picks the episode to start with.
export function usePlayResource(resourceId: string) {
  const resource = ref<Resource>()
  const episode = ref<DramaSeries>()

  async function load(wantedEpisodeId: string): Promise<boolean> {
    const answer = await request<Resource>({ url: `/resource/info/${encodeURIComponent(resourceId)}` })
    if (!answer.status || !answer.data) {
      ElMessage.error(answer.msg)
      return false
    }
    resource.value = answer.data
    episode.value = chooseEpisode(answer.data, wantedEpisodeId)
    return true
  }

  return { resource, episode, load }
}

export interface PlayPageProps {
  resourceId: string
  dramaSeriesId?: string
}
