import { ref } from 'vue'

// The main view renders what the list does not need (the sidebar's chips, the header's dialogs)
// only once the first page of covers is on screen: rendering them first held the covers back.
export const firstScreenShown = ref(false)

// Resolves when every picture of `root` that lies in the window has loaded or failed, or after
// `cap` milliseconds, whichever comes first.
export function picturesInViewSettled(root: HTMLElement, cap: number): Promise<void> {
  const pending = [...root.querySelectorAll('img')].filter((img) => {
    if (img.complete) return false
    const box = img.getBoundingClientRect()
    return box.bottom > 0 && box.top < window.innerHeight && box.right > 0 && box.left < window.innerWidth
  })
  const settled = pending.map(
    (img) =>
      new Promise<void>((done) => {
        img.addEventListener('load', () => done(), { once: true })
        img.addEventListener('error', () => done(), { once: true })
      }),
  )
  return Promise.race([Promise.all(settled).then(() => undefined), new Promise<void>((done) => setTimeout(done, cap))])
}

// After the next frame has painted.
export const afterNextPaint = () => new Promise<void>((done) => requestAnimationFrame(() => setTimeout(done)))

// Marks the first screen shown once the list in `root` has painted and its visible covers settled.
export async function showRestAfterFirstScreen(root: HTMLElement | undefined) {
  if (firstScreenShown.value) return
  await afterNextPaint()
  if (root) await picturesInViewSettled(root, 1500)
  firstScreenShown.value = true
}
