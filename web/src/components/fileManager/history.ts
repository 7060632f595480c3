import type { Location } from './location'

// The visited locations and which one is current; it starts at the root list.
export interface History {
  entries: Location[]
  index: number
}

export const startHistory = (): History => ({ entries: [[]], index: 0 })

// Going somewhere new drops what lay ahead of the current entry.
export function pushLocation(history: History, location: Location): History {
  return { entries: [...history.entries.slice(0, history.index + 1), location], index: history.index + 1 }
}

export const canGoBack = (history: History) => history.index > 0
export const canGoForward = (history: History) => history.index < history.entries.length - 1

// One step back (-1) or forward (+1); the same history at either end.
export function stepHistory(history: History, step: -1 | 1): History {
  const index = history.index + step
  if (index < 0 || index >= history.entries.length) return history
  return { entries: history.entries, index }
}

export const currentLocation = (history: History): Location => history.entries[history.index]
