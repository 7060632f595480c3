// The file manager's own fetch layer: JSON in and out, a time limit after which the request is
// aborted, and failures thrown as errors (no navigation on 401: the caller shows the refusal).

export class SfmHttpError extends Error {
  constructor(
    readonly status: number,
    statusText: string,
    readonly body: unknown,
  ) {
    super(`HTTP Error ${status}: ${statusText}`)
  }
}

type Method = 'GET' | 'POST' | 'PUT' | 'DELETE'

// A GET carries its body's fields as the query string.
function withQuery(url: string, body: Record<string, unknown>): string {
  const query = new URLSearchParams()
  for (const [key, value] of Object.entries(body)) query.append(key, String(value))
  const text = query.toString()
  if (!text) return url
  return url + (url.includes('?') ? '&' : '?') + text
}

async function answerBody(response: Response): Promise<unknown> {
  const text = await response.text().catch(() => '')
  try {
    return JSON.parse(text)
  } catch {
    return text
  }
}

export async function sfmFetch<T>(
  url: string,
  method: Method = 'GET',
  body?: Record<string, unknown>,
  headers: Record<string, string> = {},
  timeout = 10000,
): Promise<T> {
  const abort = new AbortController()
  const timer = setTimeout(() => abort.abort(), timeout)
  const init: RequestInit = { method, headers: { 'Content-Type': 'application/json', ...headers }, signal: abort.signal }
  let target = url
  if (body !== undefined) {
    if (method === 'POST' || method === 'PUT') init.body = JSON.stringify(body)
    else if (method === 'GET') target = withQuery(url, body)
  }
  try {
    const response = await fetch(target, init)
    if (!response.ok) throw new SfmHttpError(response.status, response.statusText, await answerBody(response))
    return (await response.json()) as T
  } catch (error) {
    if ((error as Error)?.name === 'AbortError') throw new Error('Request timeout')
    console.error('请求失败:', error)
    throw error
  } finally {
    clearTimeout(timer)
  }
}
