import { describe, expect, it } from 'vitest'
import { chooseEpisode, episodeFileName } from './episodes'

describe('episode file name', () => {
  it.each([
    ['/media/films/a.mp4', 'a.mp4'],
    ['D:\\films\\第一集.mkv', '第一集.mkv'],
    ['/media/comics/vol1/', 'vol1'],
    ['name-only', 'name-only'],
    ['', ''],
    ['///', ''],
  ])('%s → %s', (src, name) => {
    expect(episodeFileName(src)).toBe(name)
  })
})

describe('episode choice', () => {
  const episodes = [
    { id: 'a', resources_id: 'r', src: '/a', sort: 0 },
    { id: 'b', resources_id: 'r', src: '/b', sort: 1 },
  ]
  it.each([
    ['b', 'b'],
    ['', 'a'],
    ['gone', 'a'],
  ])('wanted "%s" gives %s', (wanted, id) => {
    expect(chooseEpisode({ dramaSeries: episodes }, wanted)?.id).toBe(id)
  })
  it('gives none without episodes', () => {
    expect(chooseEpisode({ dramaSeries: null }, 'a')).toBeUndefined()
  })
})
