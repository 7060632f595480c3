import { computed, ref, type Ref } from 'vue'
import { ElMessage } from 'element-plus'
import { debounce } from '@/utils/timing'
import { filterByText } from '@/utils/pickerFilter'
import type { ApiResult } from '@/utils/request'

// What a picker reports when it changes: the new value, or an empty text / empty list when
// cleared.
export function usePickerChange<T>(value: Ref<T>, multiple: () => boolean, report: (v: T) => void) {
  return (next: T | undefined | null) => {
    value.value = (next ?? (multiple() ? [] : '')) as T
    report(value.value)
  }
}

// A list loaded once (on the first call of `ensureLoaded`) and filtered in the browser 200 ms
// after the last keystroke.
export function useFilteredOptions<T>(load: () => Promise<ApiResult<T[]>>, fields: (item: T) => (string | null | undefined)[]) {
  const all = ref<T[]>([]) as Ref<T[]>
  const typed = ref('')
  const loading = ref(false)
  let started = false

  async function ensureLoaded() {
    if (started) return
    started = true
    loading.value = true
    try {
      const answer = await load()
      if (answer.status) all.value = answer.data ?? []
      else ElMessage.error(answer.msg)
    } finally {
      loading.value = false
    }
  }

  return {
    options: computed(() => filterByText(all.value, typed.value, fields)),
    all,
    loading,
    ensureLoaded,
    filter: debounce((text: string) => (typed.value = text), 200),
  }
}
