import { ref, type Ref } from 'vue'
import { ElMessage } from 'element-plus'
import type VideoPlay from '@/components/player/VideoPlay.vue'
import { subtitleUrl, videoUrl } from '@/utils/play/mediaUrls'
import { recordPlay } from '@/utils/play/openResource'
import type { DramaSeries } from '@/utils/types'
import { usePlayResource } from './usePlayResource'

type Player = InstanceType<typeof VideoPlay>

// Loading and episode switching shared by the desktop and phone movie pages.
export function useMoviePlayback(resourceId: string, player: Ref<Player | undefined>) {
  const { resource, episode, load } = usePlayResource(resourceId)
  const ready = ref(false)

  function playEpisode(chosen: DramaSeries) {
    episode.value = chosen
    player.value?.setVideoSource(videoUrl(chosen.id), 'mp4', () =>
      player.value?.addTextTrack(subtitleUrl(chosen.id), '默认字幕', 'zh', true),
    )
  }

  async function start(wantedEpisodeId: string) {
    if (!(await load(wantedEpisodeId))) return
    ready.value = true
    if (episode.value) playEpisode(episode.value)
    else ElMessage({ type: 'error', message: '播放列表为空', showClose: true })
  }

  // choosing from the list counts as a new play of that episode
  function chooseEpisode(chosen: DramaSeries) {
    playEpisode(chosen)
    recordPlay(chosen.resources_id || resourceId, chosen.id)
  }

  return { resource, episode, ready, start, chooseEpisode }
}
