import { describe, expect, it } from 'vitest'
import {
  compareByName, defaultPermissionGroups, modifiedText, permissionGroupsText, permissionText, sizeText,
} from './entryText'

describe('size text', () => {
  it.each([
    [0, ''],
    [undefined, ''],
    [null, ''],
    [1, '1 B'],
    [1023, '1023 B'],
    [1024, '1.00 KB'],
    [1536, '1.50 KB'],
    [1048576, '1.00 MB'],
    [5 * 1024 ** 3 + 512 * 1024 ** 2, '5.50 GB'],
    [2 * 1024 ** 4, '2.00 TB'],
    [3 * 1024 ** 5, '3072.00 TB'],
  ])('%s bytes show as %j', (size, text) => {
    expect(sizeText(size)).toBe(text)
  })
})

describe('permission text', () => {
  it.each([
    [[[4, 2, 1], [4, 1], [4, 1]], '0755'],
    [[[], [], []], '0000'],
    [[[4, 2], [4], [4]], '0644'],
    [[[1], [2], [4]], '0124'],
    [[[4, 2, 1]], '0700'],
    [[[4], [4]], '0440'],
    [[], '0000'],
  ])('%j gives %s', (groups, text) => {
    expect(permissionText(groups)).toBe(text)
  })

  it('presets a new folder to 0755', () => {
    expect(permissionGroupsText(defaultPermissionGroups())).toBe('0755')
  })
})

describe('entry table helpers', () => {
  it('sorts folders first, then names', () => {
    const entries = [
      { name: 'c.txt', is_dir: false },
      { name: 'b', is_dir: true },
      { name: 'A.txt', is_dir: false },
      { name: 'a', is_dir: true },
    ]
    expect([...entries].sort(compareByName).map((e) => e.name)).toEqual(['a', 'b', 'A.txt', 'c.txt'])
  })

  it.each([
    ['1969-12-31T23:00:00Z', ''],
    ['', ''],
  ])('time %j shows as %j', (time, text) => {
    expect(modifiedText(time)).toBe(text)
  })

  it('shows a time in local time', () => {
    const local = new Date(2024, 2, 5, 7, 8, 9)
    expect(modifiedText(local.toISOString())).toBe('2024-03-05 07:08:09')
  })
})
