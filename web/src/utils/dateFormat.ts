const pad = (n: number) => String(n).padStart(2, '0')

// Formats a date given as text or number. Empty values, unreadable dates and dates at or before
// 1970-01-01T00:00:00Z give an empty text. In the pattern the first Y, y, m, d, H, i and s are
// replaced by the four-digit year, two-digit year, month, day, hours, minutes and seconds.
export function formatDate(value: string | number | Date | null | undefined, pattern = 'Y-m-d', utc = false): string {
  if (value === '' || value === null || value === undefined) return ''
  const date = value instanceof Date ? value : new Date(value)
  const time = date.getTime()
  if (Number.isNaN(time) || time <= 0) return ''
  const parts = utc
    ? [date.getUTCFullYear(), date.getUTCMonth() + 1, date.getUTCDate(), date.getUTCHours(), date.getUTCMinutes(), date.getUTCSeconds()]
    : [date.getFullYear(), date.getMonth() + 1, date.getDate(), date.getHours(), date.getMinutes(), date.getSeconds()]
  const [year, month, day, hours, minutes, seconds] = parts
  return pattern
    .replace('Y', String(year).padStart(4, '0'))
    .replace('y', pad(year % 100))
    .replace('m', pad(month))
    .replace('d', pad(day))
    .replace('H', pad(hours))
    .replace('i', pad(minutes))
    .replace('s', pad(seconds))
}
