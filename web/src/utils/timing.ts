// Runs once the calls stop for `wait` ms, with the last call's arguments.
export function debounce<A extends unknown[]>(fn: (...args: A) => void, wait = 500) {
  let timer: ReturnType<typeof setTimeout> | undefined
  return (...args: A) => {
    if (timer !== undefined) clearTimeout(timer)
    timer = setTimeout(() => {
      timer = undefined
      fn(...args)
    }, wait)
  }
}

// Runs the first call at once and drops further calls within `wait` ms.
export function throttle<A extends unknown[]>(fn: (...args: A) => void, wait = 500) {
  let last = -Infinity
  return (...args: A) => {
    const now = Date.now()
    if (now - last < wait) return
    last = now
    fn(...args)
  }
}
