import { describe, expect, it } from 'vitest'
import { coverChips, coverChipsConfigured, coverSize } from './coverDisplay'
import { defaultDisplayConfig } from '@/setup/defaultConfig'
import { menuPosition } from './menuPosition'
import type { Resource } from './types'

describe('cover size rule', () => {
  const config = defaultDisplayConfig()
  it.each([
    ['height control (defaults)', {}, 300, 420, 155.71, 218],
    ['no control', { coverPosterHeightStatus: false }, 300, 420, 300, 420],
    ['width control only', { coverPosterHeightStatus: false, coverPosterWidthStatus: true }, 300, 420, 316, 420],
    ['both controls', { coverPosterWidthStatus: true }, 300, 420, 164.03, 218],
    ['no stored size: the selected cover size', {}, 0, 0, 155.71, 218],
    ['no stored size, second size selected', { coverPosterDataDefaultSelect: 1 }, 0, 0, 317.09, 218],
    ['no stored size, no control', { coverPosterHeightStatus: false }, 0, 0, 300, 420],
    ['no stored size, selection out of range', { coverPosterDataDefaultSelect: 9 }, 0, 0, 155.71, 218],
    ['no stored size and no cover sizes', { coverPosterData: [] }, 0, 0, 0, 218],
    ['stored width only', {}, 300, 0, 300, 218],
  ])('%s', (_n, change, w, h, width, height) => {
    const size = coverSize({ coverPosterWidth: w, coverPosterHeight: h }, { ...config, ...change })
    expect(size.width).toBeCloseTo(width, 1)
    expect(size.height).toBe(height)
  })
})

describe('cover chips', () => {
  const resource = {
    definition: '1080P', issuingDate: '2021-04-05', country: 'Japan', stars: 0, hot: 7,
    tags: [{ id: 't1', name: '喜剧' }],
  } as unknown as Resource

  it('advances the colour counter per configured entry, chip or not', () => {
    const chips = coverChips(resource, {
      coverDisplayTagAttribute: ['definition', 'stars', 'country', 'hot', 'issuingDate'],
      coverDisplayTag: ['t9', 't1'],
      coverDisplayTagColors: ['c0', 'c1'],
      coverDisplayTagRgbas: ['b0', 'b1', 'b2'],
    })
    expect(chips).toEqual([
      { text: '1080P', color: 'c0', background: 'b0' },
      { text: '日本', color: 'c0', background: 'b2' },
      { text: 'Hot 7', color: 'c1', background: 'b0' },
      { text: '2021', color: 'c0', background: 'b1' },
      { text: '喜剧', color: 'c0', background: 'b0' },
    ])
  })

  it('falls back to the default colours for empty lists', () => {
    const chips = coverChips({ ...resource, stars: 3 }, {
      coverDisplayTagAttribute: ['stars'], coverDisplayTag: [], coverDisplayTagColors: [], coverDisplayTagRgbas: [],
    })
    expect(chips).toEqual([{ text: '3星', color: '#F3F3F3', background: 'rgba(244, 54, 16, 0.75)' }])
  })
})

describe('context menu position', () => {
  it.each([
    [10, 10, { left: 10, top: 10 }],
    [1000, 700, { left: 824, top: 568 }],
    [900, 100, { left: 824, top: 100 }],
  ])('pointer %i,%i', (x, y, expected) => {
    expect(menuPosition(x, y, 200, 1024, 768)).toEqual(expected)
  })
})

describe('covers with chips', () => {
  // a card renders its chip row only when the settings can put a chip on it
  it.each([
    ['the defaults', {}, false],
    ['an attribute', { coverDisplayTagAttribute: ['definition'] }, true],
    ['a tag', { coverDisplayTag: ['t1'] }, true],
    ['empty lists', { coverDisplayTagAttribute: [], coverDisplayTag: [] }, false],
  ])('%s', (_, settings, expected) => {
    expect(coverChipsConfigured({ ...defaultDisplayConfig(), ...settings })).toBe(expected)
  })
})
