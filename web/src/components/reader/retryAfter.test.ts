import { describe, expect, it } from 'vitest'
import { defaultRetryMs, longestRetryMs, retryAddress, retryAfterMs } from './retryAfter'

describe('Retry-After', () => {
  const now = Date.parse('2026-01-02T03:04:05Z')
  it.each([
    ['2', 2000],
    [' 1 ', 1000],
    ['0', 0],
    ['600', longestRetryMs],
    ['Fri, 02 Jan 2026 03:04:10 GMT', 5000],
    ['Fri, 02 Jan 2026 03:04:00 GMT', 0],
    ['soon', defaultRetryMs],
    ['-3', defaultRetryMs],
    ['', defaultRetryMs],
    [null, defaultRetryMs],
  ])('%s waits %d ms', (header, ms) => {
    expect(retryAfterMs(header, now)).toBe(ms)
  })

  it.each([
    ['/api/files/image/e/YS5qcGc=?thumbWidth=240', 1, '/api/files/image/e/YS5qcGc=?thumbWidth=240&retry=1'],
    ['/api/files/image/e/YS5qcGc=', 3, '/api/files/image/e/YS5qcGc=?retry=3'],
  ])('%s, try %d: %s', (address, attempt, expected) => {
    expect(retryAddress(address, attempt)).toBe(expected)
  })
})
