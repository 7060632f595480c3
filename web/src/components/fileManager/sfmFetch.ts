import type { ApiResult } from '@/utils/request'

export interface FileEntry {
  name: string
  type: string
  is_dir: boolean
  permissions: string
  size: number
  modified_at: string
  path: string
}

// The file manager's own requests: a 10-second limit, every failure as an answer with status
// false, and no navigation on 401 (a refusal shows as a failure in place).
export async function sfmPost<T>(path: string, body: unknown, timeLimitMs = 10_000): Promise<ApiResult<T>> {
  const abort = new AbortController()
  const timer = setTimeout(() => abort.abort(), timeLimitMs)
  try {
    const answer = await fetch('/api/sfm/' + path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
      signal: abort.signal,
    })
    if (answer.status === 401) return { status: false, statusCode: 1, msg: '没有访问权限' }
    const envelope = await answer.json().catch(() => null)
    if (envelope === null || typeof envelope !== 'object') {
      return { status: false, statusCode: 1, msg: `请求失败 (HTTP ${answer.status})` }
    }
    return envelope as ApiResult<T>
  } catch (error) {
    const timedOut = (error as Error)?.name === 'AbortError'
    return { status: false, statusCode: 1, msg: timedOut ? '请求超时' : '网络错误' }
  } finally {
    clearTimeout(timer)
  }
}
