import { describe, expect, it } from 'vitest'
import { centredScroll } from './stripCentre'

describe('centring a thumbnail in its strip', () => {
  it.each([
    // the phone strip: 94-px thumbnails (86 + 2 × 2 border + 4 margin) after 4 px of padding
    ['first phone thumbnail stays at the start', { itemStart: 4, itemSize: 90, stripStart: 0, stripSize: 390, scroll: 0 }, 0],
    ['phone page 37, strip not yet scrolled', { itemStart: 4 + 36 * 94, itemSize: 90, stripStart: 0, stripSize: 390, scroll: 0 }, 3238],
    ['phone page 37, strip already scrolled', { itemStart: 4 + 36 * 94 - 3000, itemSize: 90, stripStart: 0, stripSize: 390, scroll: 3000 }, 3238],
    // the desktop strip starts 60 px below the top of the page (the header bar)
    ['desktop page 10 below the header', { itemStart: 60 + 6 + 9 * 150, itemSize: 150, stripStart: 60, stripSize: 840, scroll: 0 }, 1011],
    ['desktop page 10, strip scrolled past it', { itemStart: 60 + 6 + 9 * 150 - 1200, itemSize: 150, stripStart: 60, stripSize: 840, scroll: 1200 }, 1011],
    ['a thumbnail in the first half never scrolls below 0', { itemStart: 160, itemSize: 150, stripStart: 60, stripSize: 840, scroll: 50 }, 0],
  ])('%s', (_, axis, expected) => {
    expect(centredScroll(axis)).toBe(expected)
  })

  it('puts the thumbnail middle on the strip middle', () => {
    const axis = { itemStart: 2000, itemSize: 94, stripStart: 30, stripSize: 390, scroll: 500 }
    const scroll = centredScroll(axis)
    const middleAfter = axis.itemStart - (scroll - axis.scroll) + axis.itemSize / 2
    expect(middleAfter).toBeCloseTo(axis.stripStart + axis.stripSize / 2, 0)
  })
})
