import type { ColumnSetting } from '@/components/content/waterfallColumns'

// How many pictures a picture-set page shows as it grows.

export interface BatchRule {
  first: number
  step: number
  fillLimit: number
}

export const desktopBatches: BatchRule = { first: 60, step: 20, fillLimit: 200 }
export const phoneBatches: BatchRule = { first: 20, step: 10, fillLimit: 100 }

export const firstBatch = (count: number, rule: BatchRule) => Math.min(rule.first, count)

export const nextBatch = (shown: number, count: number, rule: BatchRule) => Math.min(shown + rule.step, count)

export const remaining = (shown: number, count: number) => Math.max(0, count - shown)

// The fill check adds batches only while fewer than this many pictures are shown.
export const fillCeiling = (count: number, rule: BatchRule) => Math.min(rule.fillLimit, count)

// The width a tile's thumbnail is asked for.
export const tileThumbWidth = (contentWidth: number, columns: number) =>
  Math.max(0, Math.floor(contentWidth / Math.max(1, columns)))

// Reader settings kept per files base (read and written by the waterfall column helpers).
export const comicWidthSetting: ColumnSetting = { keyPrefix: 'play-comic-show-image-width-', fallback: 50, min: 20, max: 100 }
export const atlasColumnSetting: ColumnSetting = { keyPrefix: 'play-atlas-waterfall-column-', fallback: 6, min: 1, max: 20 }
