import { describe, expect, it, vi } from 'vitest'
import { comicWidthSetting } from '@/utils/play/batches'
import { refusingStorage as refusing, storageWith, withoutPageStorage } from '@/utils/storageFakes'
import { readColumns, writeColumns } from './waterfallColumns'

describe('stored reader settings', () => {
  const key = 'play-comic-show-image-width-fb1'
  it.each([
    ['a stored width', 80, storageWith({ [key]: '80' })],
    ['nothing stored', 50, storageWith({})],
    ['below the range', 50, storageWith({ [key]: '10' })],
    ['above the range', 50, storageWith({ [key]: '101' })],
    ['not a number', 50, storageWith({ [key]: 'wide' })],
    ['a storage that throws', 50, refusing],
    ['no storage at all', 50, undefined],
  ])('%s reads as the width %s', (_, expected, storage) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    expect(readColumns(comicWidthSetting, 'fb1', storage)).toBe(expected)
  })

  it('keeps a written width per files base', () => {
    const storage = storageWith({})
    writeColumns(comicWidthSetting, 'fb1', 70, storage)
    expect(readColumns(comicWidthSetting, 'fb1', storage)).toBe(70)
    expect(readColumns(comicWidthSetting, 'fb2', storage)).toBe(50)
  })

  it('loses only the value when the storage refuses a write', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    expect(() => writeColumns(comicWidthSetting, 'fb1', 70, refusing)).not.toThrow()
    expect(warn).toHaveBeenCalled()
  })

  it('falls back when the page may not touch its storage', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    withoutPageStorage(() => {
      expect(readColumns(comicWidthSetting, 'fb1')).toBe(50)
      expect(() => writeColumns(comicWidthSetting, 'fb1', 70)).not.toThrow()
    })
  })
})
