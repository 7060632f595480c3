// Order of tag classes and tags in the tag drawer.

export interface Sortable {
  id: string
  sort: number
}

export interface SortEntry {
  id: string
  sort: number
}

// The entries whose stored position differs from their place in the list (counted from 0).
export function changedPositions(list: Sortable[]): SortEntry[] {
  return list.flatMap((item, index) => (item.sort === index ? [] : [{ id: item.id, sort: index }]))
}

// Swaps an entry with its neighbour (-1 up, +1 down); out-of-range moves change nothing.
export function moveEntry<T>(list: T[], index: number, step: -1 | 1): T[] {
  const other = index + step
  if (index < 0 || index >= list.length || other < 0 || other >= list.length) return list
  const next = [...list]
  ;[next[index], next[other]] = [next[other], next[index]]
  return next
}

// Tags grouped by class id, each group in the given order.
export function groupByClass<T extends { tagClass_id: string }>(tags: T[]): Record<string, T[]> {
  const groups: Record<string, T[]> = {}
  for (const tag of tags) (groups[tag.tagClass_id] ??= []).push(tag)
  return groups
}
