// Scrolling a thumbnail strip so that one thumbnail sits in its middle.

export interface StripAxis {
  // the thumbnail's start and size along the strip, measured on screen
  itemStart: number
  itemSize: number
  // the strip's visible start, size and current scroll offset along the same axis
  stripStart: number
  stripSize: number
  scroll: number
}

// The scroll offset that puts the thumbnail's middle on the strip's middle, never below 0 (the
// browser stops at the far end by itself).
export function centredScroll({ itemStart, itemSize, stripStart, stripSize, scroll }: StripAxis): number {
  return Math.max(0, Math.round(scroll + itemStart - stripStart + itemSize / 2 - stripSize / 2))
}

// Smoothly centres `item` in the scrolling `strip`, by their measured positions (whatever the
// thumbnails' sizes, margins and the strip's padding are).
export function centreInStrip(strip: HTMLElement, item: HTMLElement, direction: 'vertical' | 'horizontal') {
  const s = strip.getBoundingClientRect()
  const i = item.getBoundingClientRect()
  if (direction === 'vertical') {
    const top = centredScroll({ itemStart: i.top, itemSize: i.height, stripStart: s.top + strip.clientTop, stripSize: strip.clientHeight, scroll: strip.scrollTop })
    strip.scrollTo({ top, behavior: 'smooth' })
  } else {
    const left = centredScroll({ itemStart: i.left, itemSize: i.width, stripStart: s.left + strip.clientLeft, stripSize: strip.clientWidth, scroll: strip.scrollLeft })
    strip.scrollTo({ left, behavior: 'smooth' })
  }
}
