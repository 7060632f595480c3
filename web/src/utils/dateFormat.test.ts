import { describe, expect, it } from 'vitest'
import { formatDate } from './dateFormat'

describe('date formatter', () => {
  it.each([
    ['2024-03-05T07:08:09Z', 'Y-m-d', '2024-03-05'],
    ['2024-03-05T07:08:09Z', 'Y-m-d H:i:s', '2024-03-05 07:08:09'],
    ['2024-03-05T17:08:09Z', 'y/m/d H', '24/03/05 17'],
    ['2009-12-31T23:59:59Z', 'd.m.Y', '31.12.2009'],
    ['2024-03-05T07:08:09Z', 'Y年m月d日 Y', '2024年03月05日 Y'],
    [Date.UTC(2001, 0, 2, 3, 4, 5), 'Y-m-d H:i:s', '2001-01-02 03:04:05'],
    ['1970-01-01T00:00:00Z', 'Y-m-d', ''],
    ['1969-12-31T00:00:00Z', 'Y-m-d', ''],
    [0, 'Y-m-d', ''],
    ['', 'Y-m-d', ''],
    ['not a date', 'Y-m-d', ''],
    [null, 'Y-m-d', ''],
  ])('%s with %s gives %s (UTC)', (value, pattern, expected) => {
    expect(formatDate(value as string | number | null, pattern, true)).toBe(expected)
  })

  it('uses local time unless told otherwise', () => {
    const date = new Date(2020, 5, 7, 8, 9, 10)
    expect(formatDate(date.getTime(), 'Y-m-d H:i:s')).toBe('2020-06-07 08:09:10')
    expect(formatDate(date.getTime())).toBe('2020-06-07')
  })
})
