import { computed, ref, type Ref } from 'vue'
import { fillCeiling, firstBatch, nextBatch, remaining, type BatchRule } from '@/utils/play/batches'

// The growing part of a picture set that is in the page: a first batch, then more as the user
// scrolls near the end or asks, and enough to fill the box once the first pictures are in.
export function usePictureBatches(count: Ref<number>, rule: BatchRule, box: () => HTMLElement | undefined) {
  const shown = ref(0)
  const left = computed(() => remaining(shown.value, count.value))
  let busy = false
  let loaded = 0
  let ready = false

  function addBatch() {
    if (busy || left.value === 0) return
    busy = true
    shown.value = nextBatch(shown.value, count.value, rule)
    setTimeout(() => (busy = false), 50)
  }

  function fillCheck() {
    const scroller = box()
    if (!scroller || left.value === 0 || shown.value >= fillCeiling(count.value, rule)) return
    if (scroller.scrollHeight > scroller.clientHeight) return
    addBatch()
    setTimeout(fillCheck, 100)
  }

  // every picture that finished (or failed) counts
  function pictureSettled() {
    loaded++
    if (!ready && loaded >= shown.value) {
      ready = true
      setTimeout(fillCheck, 200)
    }
  }

  function reset() {
    shown.value = firstBatch(count.value, rule)
    loaded = 0
    ready = false
    busy = false
  }

  const nearEnd = (edge: number) => {
    const scroller = box()
    if (scroller && scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - edge) addBatch()
  }

  return {
    shown,
    left,
    addBatch,
    reset,
    pictureSettled,
    recheckFill: () => ready && setTimeout(fillCheck, 100),
    nearEnd,
  }
}
