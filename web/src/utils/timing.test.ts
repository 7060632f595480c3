import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { debounce, throttle } from './timing'

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('debounce', () => {
  it('runs once after the calls stop, with the last arguments', () => {
    const fn = vi.fn()
    const d = debounce(fn, 200)
    d(1)
    vi.advanceTimersByTime(150)
    d(2)
    vi.advanceTimersByTime(150)
    d(3)
    expect(fn).not.toHaveBeenCalled()
    vi.advanceTimersByTime(200)
    expect(fn).toHaveBeenCalledTimes(1)
    expect(fn).toHaveBeenCalledWith(3)
  })

  it('waits 500 ms by default', () => {
    const fn = vi.fn()
    debounce(fn)()
    vi.advanceTimersByTime(499)
    expect(fn).not.toHaveBeenCalled()
    vi.advanceTimersByTime(1)
    expect(fn).toHaveBeenCalledTimes(1)
  })
})

describe('throttle', () => {
  it.each([
    [[0, 100, 499], 1],
    [[0, 500], 2],
    [[0, 250, 600, 700, 1100], 3],
  ])('calls at %j run %i times', (times, runs) => {
    const fn = vi.fn()
    const th = throttle(fn)
    let now = 0
    for (const at of times) {
      vi.advanceTimersByTime(at - now)
      now = at
      th(at)
    }
    expect(fn).toHaveBeenCalledTimes(runs)
    expect(fn.mock.calls[0]).toEqual([0])
  })
})
