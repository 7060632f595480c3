// Where the tiles of a picture waterfall go. A tile's place depends on the heights of every tile
// before it, so only the leading tiles whose shape is known (their picture has come, or failed)
// are placed; the others keep no place until all before them are known.

export interface TilePlace {
  left: number
  top: number
  width: number
  height: number
}

// `ratios[i]`: tile i's height over its width, or undefined while its picture has not come.
// Columns are `gutter` apart and from the box's edges; each tile goes under the shortest column
// (the leftmost of equals).
export function placeTiles(ratios: (number | undefined)[], columns: number, boxWidth: number, gutter: number) {
  const count = Math.max(1, Math.floor(columns))
  const width = Math.max(0, (boxWidth - gutter * (count + 1)) / count)
  const bottoms: number[] = new Array(count).fill(gutter)
  const places: TilePlace[] = []
  for (const ratio of ratios) {
    if (ratio === undefined) break
    const column = bottoms.indexOf(Math.min(...bottoms))
    const height = width * ratio
    places.push({ left: gutter + column * (width + gutter), top: bottoms[column], width, height })
    bottoms[column] += height + gutter
  }
  return { places, width, height: places.length ? Math.max(...bottoms) : 0 }
}
