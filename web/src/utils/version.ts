// The version this client was released as; the update check compares against it.
export const clientVersion = '3.0.2'

// Dotted versions compared part by part from the left; a missing part counts as 0 and a part
// that is not a number compares as equal. Negative: a is older, positive: a is newer.
export function compareVersions(a: string, b: string): number {
  const left = a.split('.')
  const right = b.split('.')
  for (let i = 0; i < Math.max(left.length, right.length); i++) {
    const x = Number(left[i] ?? 0)
    const y = Number(right[i] ?? 0)
    if (Number.isNaN(x) || Number.isNaN(y) || x === y) continue
    return x < y ? -1 : 1
  }
  return 0
}

export function isNewerVersion(latest: string, current = clientVersion): boolean {
  return latest !== '' && compareVersions(latest, current) > 0
}
