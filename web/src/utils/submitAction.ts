import { ElMessage } from 'element-plus'
import { loading } from './loading'
import { request, type RequestDescription } from './request'

// One write request under the loading overlay: a failed answer shows its message, anything
// thrown shows the general failure text; the overlay always hides. Resolves to the answer's
// data on success, undefined otherwise (the caller's form stays as it is).
export async function submitWithOverlay<T>(description: RequestDescription, successText = ''): Promise<{ data: T } | undefined> {
  loading.show()
  try {
    const answer = await request<T>(description)
    if (!answer.status) {
      ElMessage.error(answer.msg)
      return undefined
    }
    if (successText) ElMessage.success(successText)
    return { data: answer.data as T }
  } catch {
    ElMessage.error('提交失败，请稍后再试')
    return undefined
  } finally {
    loading.hide()
  }
}
