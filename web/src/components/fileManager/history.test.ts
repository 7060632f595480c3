import { describe, expect, it } from 'vitest'
import { canGoBack, canGoForward, currentLocation, pushLocation, startHistory, stepHistory, type History } from './history'

const visit = (...locations: string[][]) => locations.reduce<History>(pushLocation, startHistory())

describe('history', () => {
  it('starts at the root list with nowhere to go', () => {
    const history = startHistory()
    expect(currentLocation(history)).toEqual([])
    expect([canGoBack(history), canGoForward(history)]).toEqual([false, false])
  })

  it('appends new locations and makes them current', () => {
    const history = visit(['/'], ['/', 'a'])
    expect(history.entries).toEqual([[], ['/'], ['/', 'a']])
    expect(currentLocation(history)).toEqual(['/', 'a'])
    expect([canGoBack(history), canGoForward(history)]).toEqual([true, false])
  })

  it.each([
    // steps taken, wanted current location, can go back, can go forward
    [[-1], ['/'], true, true],
    [[-1, -1], [], false, true],
    [[-1, -1, -1], [], false, true],
    [[-1, -1, 1], ['/'], true, true],
    [[1], ['/', 'a'], true, false],
    [[-1, 1, 1], ['/', 'a'], true, false],
  ] as const)('steps %j', (steps, location, back, forward) => {
    const history = steps.reduce<History>((h, s) => stepHistory(h, s), visit(['/'], ['/', 'a']))
    expect(currentLocation(history)).toEqual(location)
    expect([canGoBack(history), canGoForward(history)]).toEqual([back, forward])
  })

  it('drops the entries ahead when going somewhere new after stepping back', () => {
    const back = stepHistory(stepHistory(visit(['/'], ['/', 'a'], ['/', 'a', 'b']), -1), -1)
    const history = pushLocation(back, ['/', 'c'])
    expect(history.entries).toEqual([[], ['/'], ['/', 'c']])
    expect(canGoForward(history)).toBe(false)
  })

  it('keeps the same record at either end, so a refused step changes nothing', () => {
    const start = startHistory()
    expect(stepHistory(start, -1)).toBe(start)
    const end = visit(['/'])
    expect(stepHistory(end, 1)).toBe(end)
  })
})
