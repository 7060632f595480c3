import { ElMessageBox } from 'element-plus'
import type { Ref } from 'vue'
import type { SfmAnswer } from './types'

// An error alert with the server's text (as text, never markup). Without a button text the
// message box shows its own default.
export function alertFailure(msg: string, buttonText?: string) {
  ElMessageBox.alert(msg, '', { type: 'error', confirmButtonText: buttonText || undefined }).catch(() => {})
}

// Runs one request with the busy flag set; a refusal or transport failure shows the alert.
// Answers whether it succeeded.
export async function sendWhileBusy(busy: Ref<boolean>, request: () => Promise<SfmAnswer<unknown>>, buttonText?: string) {
  busy.value = true
  try {
    const answer = await request()
    if (!answer.status) alertFailure(answer.msg, buttonText)
    return answer.status
  } finally {
    busy.value = false
  }
}
