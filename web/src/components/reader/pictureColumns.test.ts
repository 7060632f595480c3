import { describe, expect, it } from 'vitest'
import { placeTiles } from './pictureColumns'

describe('picture waterfall places', () => {
  it('puts each tile under the shortest column, leftmost first', () => {
    const { places, width, height } = placeTiles([1, 2, 0.5, 1], 2, 220, 10)
    expect(width).toBe(95)
    expect(places).toEqual([
      { left: 10, top: 10, width: 95, height: 95 },
      { left: 115, top: 10, width: 95, height: 190 },
      { left: 10, top: 115, width: 95, height: 47.5 },
      { left: 10, top: 172.5, width: 95, height: 95 },
    ])
    expect(height).toBe(277.5)
  })

  it('places no tile after one whose picture has not come', () => {
    const { places, height } = placeTiles([1, undefined, 1, 1], 3, 400, 10)
    expect(places).toHaveLength(1)
    expect(height).toBeGreaterThan(0)
    expect(placeTiles([undefined, 1], 3, 400, 10)).toMatchObject({ places: [], height: 0 })
  })
})
