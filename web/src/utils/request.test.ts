// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest'
import axios, { AxiosError, type AxiosAdapter, type InternalAxiosRequestConfig } from 'axios'
import { remoteAdminRefusedText, request, setUnauthorizedHandler, unauthorizedHandler } from './request'

function clientAnswering(status: number, data: unknown, seen: InternalAxiosRequestConfig[] = []) {
  const adapter: AxiosAdapter = async (config) => {
    seen.push(config)
    const response = { status, statusText: '', data, headers: {}, config }
    if (status >= 200 && status < 300) return response
    throw new AxiosError(`Request failed with status code ${status}`, 'ERR_BAD_RESPONSE', config, null, response)
  }
  return axios.create({ adapter })
}

describe('request function', () => {
  it('prefixes /api, sends JSON and returns the envelope whatever its status', async () => {
    const seen: InternalAxiosRequestConfig[] = []
    const envelope = { status: false, statusCode: 2000, msg: '资源不存在', data: {} }
    const answer = await request({ method: 'post', url: '/resource/dataList', data: { page: 1 } }, clientAnswering(200, envelope, seen))
    expect(answer).toEqual(envelope)
    expect(seen[0].url).toBe('/api/resource/dataList')
    expect(seen[0].method).toBe('post')
    expect(seen[0].headers['Content-Type']).toBe('application/json')
  })

  it.each([
    [500, 'Request failed with status code 500', false],
    [404, 'Request failed with status code 404', false],
    [401, 'Request failed with status code 401', true],
  ])('HTTP %i becomes a failure result', async (status, msg, goesToLogin) => {
    const onUnauthorized = vi.fn()
    setUnauthorizedHandler(onUnauthorized)
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const answer = await request({ url: '/app/data' }, clientAnswering(status, { error: 'x' }))
    expect(answer).toEqual({ status: false, statusCode: 1, msg })
    expect(onUnauthorized).toHaveBeenCalledTimes(goesToLogin ? 1 : 0)
  })

  it('turns a transport failure into a result instead of throwing', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const broken = axios.create({
      adapter: async (config) => {
        throw new AxiosError('Network Error', 'ERR_NETWORK', config)
      },
    })
    expect(await request({ url: '/app/data' }, broken)).toEqual({ status: false, statusCode: 1, msg: 'Network Error' })
  })
})

describe('sending', () => {
  it('sends a request at once, without waiting for the browser cookie store', () => {
    // a cookie store that never answers: a request waiting for it would never go out
    vi.stubGlobal('cookieStore', { get: () => new Promise(() => {}) })
    const send = vi.spyOn(XMLHttpRequest.prototype, 'send').mockImplementation(() => {})
    try {
      void request({ url: '/app/data' })
      expect(send).toHaveBeenCalledTimes(1)
    } finally {
      send.mockRestore()
      vi.unstubAllGlobals()
    }
  })
})

describe('reaction to a refused administrative request', () => {
  function handlerWith(adminLogin: boolean) {
    const goToLogin = vi.fn()
    const closers: (() => void)[] = []
    const notify = vi.fn((_text: string, closed: () => void) => void closers.push(closed))
    const handle = unauthorizedHandler({ isAdminLogin: () => adminLogin, goToLogin, notify })
    return { handle, goToLogin, notify, closers }
  }

  it('goes to the login page every time while admin login is on', () => {
    const { handle, goToLogin, notify } = handlerWith(true)
    handle()
    handle()
    expect(goToLogin).toHaveBeenCalledTimes(2)
    expect(notify).not.toHaveBeenCalled()
  })

  it('explains once per burst and never navigates while admin login is off', () => {
    const { handle, goToLogin, notify, closers } = handlerWith(false)
    handle()
    handle()
    handle()
    expect(goToLogin).not.toHaveBeenCalled()
    expect(notify).toHaveBeenCalledTimes(1)
    expect(notify.mock.calls[0][0]).toBe(remoteAdminRefusedText)
    closers[0]()
    handle()
    expect(notify).toHaveBeenCalledTimes(2)
  })
})
