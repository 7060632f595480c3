import { describe, expect, it } from 'vitest'
import { videoUrl, videoUrlFrom, episodeIdFromVideoUrl } from './mediaUrls'
import { alignCues, clampSeek, shiftedRanges } from './playerRules'

describe('the time line of a transcoded stream', () => {
  it.each([
    [0, '/api/video/mp4/e1/v.mp4'],
    [45, '/api/video/mp4/e1/v.mp4?start=45.000'],
    [10.25, '/api/video/mp4/e1/v.mp4?start=10.250'],
  ])('a stream from %d s is %s', (seconds, address) => {
    expect(videoUrlFrom('e1', seconds)).toBe(address)
    expect(episodeIdFromVideoUrl(address)).toBe('e1')
  })

  it.each([
    [45, 60, 45],
    [-3, 60, 0],
    [Number.NaN, 60, 0],
    [60, 60, 59],
    [75, 60, 59],
    [0.5, 0.8, 0],
  ])('a seek to %d s in %d s goes to %d s', (target, duration, expected) => {
    expect(clampSeek(target, duration)).toBe(expected)
  })

  it('shows stream time as episode time', () => {
    const stream = { length: 2, start: (i: number) => [0, 5][i], end: (i: number) => [3, 8][i] }
    const episode = shiftedRanges(stream, 45)
    expect([episode.length, episode.start(0), episode.end(0), episode.start(1), episode.end(1)]).toEqual([2, 45, 48, 50, 53])
  })

  it('moves subtitle cues with the stream and back', () => {
    const cues = [{ startTime: 12, endTime: 14 }, { startTime: 50, endTime: 52 }]
    alignCues(cues, 10)
    expect(cues).toEqual([{ startTime: 2, endTime: 4 }, { startTime: 40, endTime: 42 }])
    alignCues(cues, 45)
    expect(cues).toEqual([{ startTime: -33, endTime: -31 }, { startTime: 5, endTime: 7 }])
    alignCues(cues, 0)
    expect(cues).toEqual([{ startTime: 12, endTime: 14 }, { startTime: 50, endTime: 52 }])
    expect(videoUrl('e1')).toBe(videoUrlFrom('e1', 0))
  })
})
