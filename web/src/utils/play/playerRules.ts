// Small rules of the video player that need no player.
import { pageStorage, readStored, writeStored } from '@/utils/pageStorage'

export const controllerHeight = 63

// The seconds the client's progress bar spans while the duration is unknown.
export const unknownDurationSpan = 100

export const normaliseRotation = (degrees: number) => ((degrees % 360) + 360) % 360

// A quarter-turned surface must fit the box it was laid out in: scale by the smaller of the
// box's two side ratios. Upright and upside-down surfaces keep their size.
export function rotationScale(degrees: number, boxWidth: number, boxHeight: number): number {
  if (normaliseRotation(degrees) % 180 === 0 || boxWidth <= 0 || boxHeight <= 0) return 1
  return Math.min(boxWidth / boxHeight, boxHeight / boxWidth)
}

// Minutes (not limited to 59), a colon and two-digit seconds.
export function formatPlayTime(seconds: number): string {
  const whole = Number.isFinite(seconds) && seconds > 0 ? Math.floor(seconds) : 0
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`
}

// A stored volume as text; anything unreadable is full volume, the rest is clamped to 0..1.
export function parseStoredVolume(text: string | null): number {
  if (text === null || text.trim() === '') return 1
  const value = Number(text)
  if (!Number.isFinite(value)) return 1
  return Math.min(1, Math.max(0, value))
}

export const volumeStorageKey = 'video-player-volume'

// The remembered volume; a storage that is missing, refused or unreadable gives full volume.
export const readStoredVolume = (storage = pageStorage()) => parseStoredVolume(readStored(volumeStorageKey, storage))

export const storeVolume = (volume: number, storage = pageStorage()) => writeStored(volumeStorageKey, String(volume), storage)

// "16:9" → [16, 9]; anything else gives none.
export function parseAspectRatio(ratio: string): [number, number] | undefined {
  const match = /^(\d+(?:\.\d+)?):(\d+(?:\.\d+)?)$/.exec(ratio)
  if (!match) return undefined
  const pair: [number, number] = [Number(match[1]), Number(match[2])]
  return pair[0] > 0 && pair[1] > 0 ? pair : undefined
}

// ---- the time line of a transcoded stream (transcodeTimeline.ts) ----

export interface TimeRangesLike {
  length: number
  start(index: number): number
  end(index: number): number
}

// Ranges of stream time as ranges of episode time.
export function shiftedRanges(ranges: TimeRangesLike, by: number): TimeRangesLike {
  const pairs: [number, number][] = []
  for (let i = 0; i < ranges.length; i++) pairs.push([ranges.start(i) + by, ranges.end(i) + by])
  return { length: pairs.length, start: (i) => pairs[i][0], end: (i) => pairs[i][1] }
}

// A seek target inside the episode; the stream must start before its last second to show a frame.
export function clampSeek(seconds: number, duration: number): number {
  if (!Number.isFinite(seconds) || seconds < 0) return 0
  return duration > 1 ? Math.min(seconds, duration - 1) : 0
}

// Cues of a subtitle track, kept in episode time, shown on a stream that starts at `offset`.
type TimedCue = { startTime: number; endTime: number }
const cueTimes = new WeakMap<TimedCue, [number, number]>()

export function alignCues(cues: ArrayLike<TimedCue> | null | undefined, offset: number) {
  if (!cues) return
  for (let i = 0; i < cues.length; i++) {
    const cue = cues[i]
    let times = cueTimes.get(cue)
    if (!times) {
      times = [cue.startTime, cue.endTime]
      cueTimes.set(cue, times)
    }
    if (cue.startTime !== times[0] - offset) cue.startTime = times[0] - offset
    if (cue.endTime !== times[1] - offset) cue.endTime = times[1] - offset
  }
}
