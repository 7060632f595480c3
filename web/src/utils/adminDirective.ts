import { watch, type Directive, type WatchStopHandle } from 'vue'
import { useAppStore } from '@/stores/app'

const stops = new WeakMap<HTMLElement, WatchStopHandle>()

function apply(el: HTMLElement) {
  el.style.display = useAppStore().displayAdminFn ? '' : 'none'
}

// v-admin: the element shows only under the administrator rule, and follows login changes.
export const adminDirective: Directive<HTMLElement> = {
  mounted(el) {
    const app = useAppStore()
    apply(el)
    stops.set(el, watch(() => [app.isAdminLogin, app.isAdminLoginStatus], () => apply(el)))
  },
  updated(el) {
    apply(el)
  },
  unmounted(el) {
    stops.get(el)?.()
    stops.delete(el)
  },
}
