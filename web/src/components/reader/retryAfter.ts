// When to ask again for a picture the server answered 503 (its decodes are busy): the answer's
// Retry-After, in seconds or as a date, else two seconds; never sooner than now, never later than
// half a minute.
export const defaultRetryMs = 2000
export const longestRetryMs = 30000

export function retryAfterMs(header: string | null, now = Date.now()): number {
  const text = header?.trim() ?? ''
  let ms = defaultRetryMs
  if (/^\d+$/.test(text)) ms = Number(text) * 1000
  else if (/[a-z]/i.test(text) && !Number.isNaN(Date.parse(text))) ms = Date.parse(text) - now
  return Math.min(Math.max(ms, 0), longestRetryMs)
}

// The address of a further try, so the browser asks the server again instead of reusing the
// failed answer.
export function retryAddress(address: string, attempt: number): string {
  return `${address}${address.includes('?') ? '&' : '?'}retry=${attempt}`
}
