import { describe, expect, it } from 'vitest'
import { alignedCorner, cappedCropSize, fitScale, framePositionFor } from './cropFit'

describe('cropper fit', () => {
  it.each([
    // picture, box, turned, scale
    [{ width: 800, height: 600 }, { width: 270, height: 320 }, false, 320 / 600],
    [{ width: 2000, height: 1500 }, { width: 300, height: 420 }, false, 420 / 1500],
    [{ width: 100, height: 50 }, { width: 270, height: 320 }, false, 6.4],
    [{ width: 270, height: 320 }, { width: 270, height: 320 }, false, 1],
    [{ width: 600, height: 800 }, { width: 270, height: 320 }, true, 320 / 600],
  ])('%o into %o (turned %s) scales by %f', (picture, box, turned, scale) => {
    const s = fitScale(picture, box, turned)
    expect(s).toBeCloseTo(scale, 9)
    const [w, h] = turned ? [picture.height, picture.width] : [picture.width, picture.height]
    // covers the box with no gap, and fits one side exactly
    expect(w * s).toBeGreaterThanOrEqual(box.width - 1e-9)
    expect(h * s).toBeGreaterThanOrEqual(box.height - 1e-9)
    expect(Math.min(w * s - box.width, h * s - box.height)).toBeCloseTo(0, 9)
  })

  it.each([
    ['left', 100, 50],
    ['right', 100 + 270 - 800 * 0.5, 50],
  ] as const)('aligns the box to the %s corner', (side, left, top) => {
    expect(alignedCorner(side, { width: 800, height: 640 }, 0.5, 100, 50, { width: 270, height: 320 })).toEqual({ left, top })
  })

  it.each([
    [{ width: 1000, height: 600 }, { width: 900, height: 580 }],
    [{ width: 300 }, { width: 300, height: 320 }],
    [{}, { width: 270, height: 320 }],
    [{ width: 400, height: 900 }, { width: 400, height: 580 }],
  ])('crop size %o becomes %o', (wanted, size) => {
    expect(cappedCropSize(wanted, { width: 270, height: 320 }, { width: 900, height: 580 })).toEqual(size)
  })
})

describe('cropper picture position', () => {
  // where the cropper draws a picture's top-left corner for a frame offset, scale and turn
  function drawnCorner(x: number, y: number, w: number, h: number, s: number, turned: boolean) {
    const shift = turned ? ((w - h) * s) / 2 : 0
    return { left: x + (w * (1 - s)) / 2 + shift, top: y + (h * (1 - s)) / 2 - shift }
  }

  it.each([
    [{ width: 2000, height: 1500 }, 0.28, false],
    [{ width: 100, height: 50 }, 6.4, false],
    [{ width: 800, height: 600 }, 0.4, true],
  ])('%o at scale %f (turned %s) lands on the wanted corner', (picture, scale, turned) => {
    const { x, y } = framePositionFor({ left: 120, top: 40 }, picture, scale, turned)
    const drawn = drawnCorner(x, y, picture.width, picture.height, scale, turned)
    expect(drawn.left).toBeCloseTo(120, 9)
    expect(drawn.top).toBeCloseTo(40, 9)
  })
})
