import { pageStorage, readStored, writeStored } from '@/utils/pageStorage'

// Column counts of the waterfall layouts, kept per files base in the browser's local storage.
export interface ColumnSetting {
  keyPrefix: string
  fallback: number
  min: number
  max: number
}

export const coverPosterWaterfallColumns: ColumnSetting = {
  keyPrefix: 'layout-cover-poster-waterfall-column-',
  fallback: 8,
  min: 1,
  max: 20,
}
export const shortVideoWaterfallColumns: ColumnSetting = {
  keyPrefix: 'layout-short-video-waterfall-column-',
  fallback: 3,
  min: 2,
  max: 8,
}

// The stored value, or the setting's default when it is absent, out of range or unreadable.
export function readColumns(setting: ColumnSetting, filesBasesId: string, storage = pageStorage()): number {
  const value = Number.parseInt(readStored(setting.keyPrefix + filesBasesId, storage) ?? '', 10)
  return Number.isInteger(value) && value >= setting.min && value <= setting.max ? value : setting.fallback
}

// Stores the value; a storage that refuses it (full, turned off) only costs the remembered value.
export function writeColumns(setting: ColumnSetting, filesBasesId: string, columns: number, storage = pageStorage()) {
  writeStored(setting.keyPrefix + filesBasesId, String(columns), storage)
}

// Phone breakpoints by the width of the list area: up to each width the given column count,
// and 200-pixel columns above the largest.
export const phoneBreakpoints = (counts: [number, number, number]) => ({
  1200: { rowPerView: counts[0] },
  800: { rowPerView: counts[1] },
  500: { rowPerView: counts[2] },
})

// A fixed column count whatever the width.
export const fixedBreakpoints = (columns: number) => ({ 100000: { rowPerView: columns } })
