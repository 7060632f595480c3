import { watch, type Ref } from 'vue'

// The component behind a template ref, once it is there: at once when it has mounted, else when
// it mounts (a part of the page that mounts on first use and loads its code then).
export function whenMounted<T>(target: Ref<T | undefined>): Promise<T> {
  if (target.value) return Promise.resolve(target.value)
  return new Promise<T>((resolve) => {
    const stop = watch(target, (value) => {
      if (!value) return
      stop()
      resolve(value)
    })
  })
}
