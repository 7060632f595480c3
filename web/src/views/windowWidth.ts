import { onScopeDispose, ref } from 'vue'

// Whether the window is at most `width` CSS pixels wide, kept up to date as it is resized.
export function windowAtMost(width: number) {
  const query = window.matchMedia(`(max-width: ${width}px)`)
  const narrow = ref(query.matches)
  const follow = (event: MediaQueryListEvent) => (narrow.value = event.matches)
  query.addEventListener('change', follow)
  onScopeDispose(() => query.removeEventListener('change', follow))
  return narrow
}
