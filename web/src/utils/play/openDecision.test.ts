import { describe, expect, it } from 'vitest'
import { decideOpen, openModeFor, type OpenSettings } from './openDecision'

const settings = (movies: string, softType = 'windows'): OpenSettings => ({
  openResModeMovies: movies,
  openResModeComic: 'soft',
  openResModeAtlas: 'system',
  openResModeMovies_SoftType: softType,
})

describe('open mode by resource mode', () => {
  it.each([
    ['movies', 'cloundPlay'],
    ['comic', 'soft'],
    ['atlas', 'system'],
    ['files', 'system'],
    ['netDisk', 'soft'],
    ['videoLink', 'soft'],
    ['music', undefined],
    ['', undefined],
  ])('%s opens as %s', (mode, expected) => {
    expect(openModeFor(mode, settings('cloundPlay'))).toBe(expected)
  })
})

describe('open decision', () => {
  it.each([
    // mode, movies open mode, soft type, episode, phone, expected
    ['movies', 'soft', 'windows', 'e1', false, { kind: 'route', path: '/play/movies/r1/e1' }],
    ['movies', 'soft', 'windows', '', false, { kind: 'route', path: '/play/movies/r1' }],
    ['comic', 'soft', 'windows', 'e1', false, { kind: 'route', path: '/play/comic/r1/e1' }],
    ['movies', 'soft', 'dialog', 'e1', false, { kind: 'dialog' }],
    // the player dialog is for videos: the readers open as pages
    ['comic', 'soft', 'dialog', 'e1', false, { kind: 'route', path: '/play/comic/r1/e1' }],
    ['netDisk', 'soft', 'dialog', 'e1', false, { kind: 'dialog' }],
    ['netDisk', 'soft', 'windows', 'e1', false, { kind: 'unknown' }],
    ['videoLink', 'soft', 'windows', '', false, { kind: 'unknown' }],
    ['movies', 'cloundPlay', 'windows', 'e1', false, { kind: 'cloud' }],
    ['movies', 'cloundPlay', 'windows', '', false, { kind: 'noSource' }],
    ['movies', 'system', 'windows', 'e1', false, { kind: 'system' }],
    ['files', 'soft', 'windows', 'e1', false, { kind: 'system' }],
    ['atlas', 'soft', 'windows', 'e1', false, { kind: 'system' }],
    // phones go to their pages whatever the open mode
    ['movies', 'system', 'windows', 'e1', true, { kind: 'route', path: '/play/moviesMobile/r1/e1' }],
    ['movies', 'cloundPlay', 'dialog', 'e1', true, { kind: 'route', path: '/play/moviesMobile/r1/e1' }],
    ['atlas', 'soft', 'windows', '', true, { kind: 'route', path: '/play/atlasMobile/r1' }],
    ['files', 'soft', 'windows', 'e1', true, { kind: 'unknown' }],
    ['music', 'soft', 'windows', 'e1', false, { kind: 'unknown' }],
  ] as const)('%s in %s/%s, episode "%s", phone %s', (mode, movies, softType, episodeId, phone, expected) => {
    expect(decideOpen({ mode, resourceId: 'r1', episodeId, phone, settings: settings(movies, softType) })).toEqual(expected)
  })

  it('encodes ids as path segments', () => {
    const action = decideOpen({ mode: 'movies', resourceId: 'a/b', episodeId: 'c d', phone: false, settings: settings('soft') })
    expect(action).toEqual({ kind: 'route', path: '/play/movies/a%2Fb/c%20d' })
  })
})
