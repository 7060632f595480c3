// Splits a text into plain and matching pieces, matching `search` anywhere without regard to
// case (plain indexOf on lower-cased copies, so no character of the search has a special meaning).
export function highlightParts(text: string, search: string): { text: string; hit: boolean }[] {
  if (!search) return [{ text, hit: false }]
  const lower = text.toLowerCase()
  const needle = search.toLowerCase()
  const parts: { text: string; hit: boolean }[] = []
  let from = 0
  for (let at = lower.indexOf(needle); at >= 0; at = lower.indexOf(needle, from)) {
    if (at > from) parts.push({ text: text.slice(from, at), hit: false })
    parts.push({ text: text.slice(at, at + needle.length), hit: true })
    from = at + needle.length
  }
  if (from < text.length) parts.push({ text: text.slice(from), hit: false })
  return parts
}

// The id of the first enabled entry, the tab a settings list selects at first.
export const firstEnabledId = (list: { id: string; status: boolean }[]) => list.find((entry) => entry.status)?.id ?? ''
