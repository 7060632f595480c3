import { describe, expect, it } from 'vitest'
import { coverRatioText, randomRgba } from './coverRatio'

describe('coverRatioText', () => {
  it.each([
    [480, 270, '1.78 : 1'],
    [300, 420, '1 : 1.4'],
    [400, 400, '1 : 1'],
    [400, 200, '2 : 1'],
    [524, 270, '1.94 : 1'],
    [200, 250, '1 : 1.25'],
  ])('%i × %i gives %s', (w, h, wanted) => {
    expect(coverRatioText(w, h)).toBe(wanted)
  })
})

describe('randomRgba', () => {
  it.each([
    [0, 'rgba(0, 0, 0, 0)'],
    [0.999, 'rgba(255, 255, 255, 1)'],
    [0.5, 'rgba(128, 128, 128, 0.5)'],
  ])('random %f gives %s', (value, wanted) => {
    expect(randomRgba(() => value)).toBe(wanted)
  })
})
