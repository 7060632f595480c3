import { describe, expect, it, vi } from 'vitest'
import { refusingStorage, storageWith, withoutPageStorage } from '@/utils/storageFakes'
import { readStoredVolume, storeVolume, volumeStorageKey } from './playerRules'

describe("the player's stored volume", () => {
  it.each([
    ['a stored volume', 0.4, storageWith({ [volumeStorageKey]: '0.4' })],
    ['a stored silence', 0, storageWith({ [volumeStorageKey]: '0' })],
    ['nothing stored', 1, storageWith({})],
    ['above the range', 1, storageWith({ [volumeStorageKey]: '3' })],
    ['below the range', 0, storageWith({ [volumeStorageKey]: '-2' })],
    ['not a number', 1, storageWith({ [volumeStorageKey]: 'loud' })],
    ['a storage that throws', 1, refusingStorage],
    ['no storage at all', 1, undefined],
  ])('%s reads as %s', (_, expected, storage) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    expect(readStoredVolume(storage)).toBe(expected)
  })

  it('reads back a stored volume', () => {
    const storage = storageWith({})
    storeVolume(0.3, storage)
    expect(readStoredVolume(storage)).toBe(0.3)
  })

  it('loses only the value when the storage refuses a write', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    expect(() => storeVolume(0.3, refusingStorage)).not.toThrow()
    expect(warn).toHaveBeenCalled()
  })

  it('falls back to full volume when the page may not touch its storage', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    withoutPageStorage(() => {
      expect(readStoredVolume()).toBe(1)
      expect(() => storeVolume(0.3)).not.toThrow()
    })
  })
})
