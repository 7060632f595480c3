import { afterEach, describe, expect, it, vi } from 'vitest'
import { SfmHttpError, sfmFetch } from './sfmFetch'

function answering(status: number, body: string, statusText = '') {
  const calls: [string, RequestInit][] = []
  vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
    calls.push([url, init])
    return new Response(body, { status, statusText })
  })
  return calls
}

afterEach(() => {
  vi.unstubAllGlobals()
  vi.useRealTimers()
  vi.restoreAllMocks()
})

describe('file manager fetch layer', () => {
  it('posts JSON and returns the parsed answer', async () => {
    const calls = answering(200, '{"status":true,"data":[]}')
    expect(await sfmFetch('/api/sfm/pathDir', 'POST', { path: '/x' })).toEqual({ status: true, data: [] })
    const [url, init] = calls[0]
    expect(url).toBe('/api/sfm/pathDir')
    expect(init.body).toBe('{"path":"/x"}')
    expect((init.headers as Record<string, string>)['Content-Type']).toBe('application/json')
  })

  it.each([
    ['/api/a', { filePath: '/x y&z' }, '/api/a?filePath=%2Fx+y%26z'],
    ['/api/a?k=1', { n: 2 }, '/api/a?k=1&n=2'],
    ['/api/a', {}, '/api/a'],
  ])('a GET to %s with %j goes to %s without a body', async (url, body, wanted) => {
    const calls = answering(200, '{}')
    await sfmFetch(url, 'GET', body)
    expect(calls[0][0]).toBe(wanted)
    expect(calls[0][1].body).toBeUndefined()
  })

  it.each([
    [401, 'Unauthorized', '{"status":false}', { status: false }],
    [500, 'Internal Server Error', 'broken', 'broken'],
  ])('HTTP %i fails with its status text and keeps the body', async (status, statusText, body, kept) => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    answering(status, body, statusText)
    const failure = await sfmFetch<never>('/api/sfm/pathDir', 'POST', {}).catch((e: SfmHttpError) => e)
    expect(failure).toBeInstanceOf(SfmHttpError)
    expect(failure.message).toBe(`HTTP Error ${status}: ${statusText}`)
    expect(failure.status).toBe(status)
    expect(failure.body).toEqual(kept)
    expect(console.error).toHaveBeenCalledWith('请求失败:', failure)
  })

  it('aborts after the time limit with "Request timeout"', async () => {
    vi.useFakeTimers()
    vi.stubGlobal(
      'fetch',
      (_: string, init: RequestInit) =>
        new Promise((_ok, fail) => init.signal?.addEventListener('abort', () => fail(new DOMException('aborted', 'AbortError')))),
    )
    let settled = false
    const pending = sfmFetch<never>('/api/sfm/pathDir', 'POST', {}, {}, 10000).catch((e: Error) => e).finally(() => (settled = true))
    await vi.advanceTimersByTimeAsync(9999)
    expect(settled).toBe(false)
    await vi.advanceTimersByTimeAsync(1)
    expect((await pending).message).toBe('Request timeout')
  })

  it('logs and passes on a network failure', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const broken = new TypeError('Failed to fetch')
    vi.stubGlobal('fetch', async () => {
      throw broken
    })
    await expect(sfmFetch('/api/sfm/pathDir', 'POST', {})).rejects.toBe(broken)
    expect(console.error).toHaveBeenCalledWith('请求失败:', broken)
  })
})
