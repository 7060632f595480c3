// 300 × 300 transparent pictures with a centred white text, shown while an image loads or fails.
function textPicture(text: string): string {
  const svg =
    '<svg xmlns="http://www.w3.org/2000/svg" width="300" height="300" viewBox="0 0 300 300">' +
    '<rect width="300" height="300" fill="none"/>' +
    `<text x="150" y="150" fill="#fff" font-size="18" font-family="Arial, Helvetica, sans-serif" ` +
    `text-anchor="middle" dominant-baseline="middle">${text}</text></svg>`
  return 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(svg)
}

export const loadingPicture = textPicture('Loading...')
export const errorPicture = textPicture('Image Error')

// The indexes to preload around the current one: it and two on each side, within the list.
export function preloadIndexes(current: number, count: number, reach = 2): number[] {
  const indexes: number[] = []
  for (let i = Math.max(0, current - reach); i <= Math.min(count - 1, current + reach); i++) indexes.push(i)
  return indexes
}
