// The time line of an episode the server transcodes live. Such a stream has no known length and
// cannot be sought in bytes; the server starts it anew at any second ("?start=<seconds>"). For a
// player showing such a stream, a video.js middleware makes the player report the episode's whole
// duration and the position in the episode (stream time + where the stream started), and turns a
// seek into a new stream from that second. Every player of the client (movie pages, the player
// dialog, the short-video layout; desktop and phone control bars) reads time through the player,
// so they all get it from here.
import videojs from 'video.js'
import { clampSeek, shiftedRanges, type TimeRangesLike } from './playerRules'

// Seeks are gathered for this long (a dragged slider seeks on every move) before a stream starts.
export const seekSettleMs = 250

interface Timeline {
  duration: number
  offset: number // episode second at which the current stream starts
  target?: number // a seek whose stream has not shown a frame yet
  urlAt: (seconds: number) => string
  timer?: ReturnType<typeof setTimeout>
  generation: number
}

type Player = ReturnType<typeof videojs>
type Tech = {
  currentTime(): number
  setCurrentTime(seconds: number): void
  paused(): boolean
  setSrc(src: string): void
  one(event: string, handler: () => void): void
}

const timelines = new WeakMap<Player, Timeline>()

// The player shows a transcoded stream of an episode of `duration` seconds, started at `start`
// (its address is `urlAt(start)`); `urlAt` gives the stream's address from a second on.
export function useTranscodeTimeline(player: Player, duration: number, urlAt: (seconds: number) => string, start = 0) {
  clearTranscodeTimeline(player)
  timelines.set(player, { duration, offset: start, urlAt, generation: 0 })
}

// The player's next source is an ordinary one.
export function clearTranscodeTimeline(player: Player) {
  const timeline = timelines.get(player)
  if (timeline?.timer) clearTimeout(timeline.timer)
  timelines.delete(player)
}

// The episode second at which the player's stream starts (0 for ordinary sources).
export const streamOffset = (player: Player) => timelines.get(player)?.offset ?? 0

function restart(player: Player, tech: Tech, timeline: Timeline) {
  if (timelines.get(player) !== timeline || timeline.target === undefined) return
  const playing = !tech.paused()
  const generation = ++timeline.generation
  timeline.offset = timeline.target
  // a new stream on the same element: the player's source, tracks and handlers stay as they are
  tech.setSrc(timeline.urlAt(timeline.offset))
  clearDrawnLines(player)
  tech.one('loadeddata', () => {
    if (timeline.generation !== generation) return
    timeline.target = undefined
    showFirstFrame(tech)
  })
  if (playing) void player.play()?.catch(() => {})
}

// A new stream on the element ends the old stream's active cues but, with the browser's own text
// tracks (phones), leaves their lines drawn: each seek would add the line it interrupted to the
// picture for good. Hiding a showing track takes its drawn lines away; it shows again at once.
function clearDrawnLines(player: Player) {
  const tracks = player.textTracks() as unknown as { length: number; [i: number]: TextTrack }
  for (let i = 0; i < tracks.length; i++) {
    if (tracks[i].mode !== 'showing') continue
    tracks[i].mode = 'hidden'
    tracks[i].mode = 'showing'
  }
}

// The element showing a transcoded stream is never sought: the stream has no byte ranges, and the
// browser answers a seek, even to where it stands, by loading the stream again from its first
// byte (a second transcode beside the one the seek starts). The player hands every seek to its
// tech after the middleware below has turned it into a new stream.
const elementSeeks = new WeakMap<Tech, (seconds: number) => void>()

function guardSeeks(player: Player, tech: Tech) {
  if (elementSeeks.has(tech)) return
  const seek = tech.setCurrentTime.bind(tech)
  elementSeeks.set(tech, seek)
  tech.setCurrentTime = (seconds: number) => {
    if (!timelines.has(player)) seek(seconds)
  }
}

// A new stream, loaded and not yet played, counts as not started: the browser shows none of its
// subtitle cues (the phone's native tracks) until it plays or is sought, however long it waits
// paused or for data. A seek to where it stands, whose data has just come, ends that at once.
function showFirstFrame(tech: Tech) {
  elementSeeks.get(tech)?.(tech.currentTime())
}

videojs.use('video/mp4', (player: Player) => {
  let tech: Tech | undefined
  return {
    setTech: (t: Tech) => {
      tech = t
      guardSeeks(player, t)
    },
    duration: (seconds: number) => timelines.get(player)?.duration ?? seconds,
    currentTime: (seconds: number) => {
      const timeline = timelines.get(player)
      if (!timeline) return seconds
      return timeline.target ?? timeline.offset + seconds
    },
    buffered: (ranges: TimeRangesLike) => {
      const timeline = timelines.get(player)
      return timeline ? shiftedRanges(ranges, timeline.offset) : ranges
    },
    setCurrentTime: (seconds: number) => {
      const timeline = timelines.get(player)
      if (!timeline || !tech) return seconds
      const current = tech
      timeline.target = clampSeek(seconds, timeline.duration)
      if (timeline.timer) clearTimeout(timeline.timer)
      timeline.timer = setTimeout(() => restart(player, current, timeline), seekSettleMs)
      // The position reported is the target from now on; say so, since no stream will: a paused
      // stream that has not come yet, or the new one from the target, gives no time update.
      player.trigger('timeupdate')
      // the stream itself stays where it is until the new one starts (the guarded tech ignores it)
      return seconds
    },
  }
})
