import axios, { AxiosError, type AxiosInstance } from 'axios'

export interface ApiResult<T = any> {
  status: boolean
  statusCode: number
  msg: string
  data?: T
}

export interface RequestDescription {
  method?: 'get' | 'post' | 'put' | 'delete'
  url: string
  data?: unknown
  params?: Record<string, unknown>
  headers?: Record<string, string>
}

let onUnauthorized: () => void = () => {}

// Called when an answer is HTTP 401.
export function setUnauthorizedHandler(handler: () => void) {
  onUnauthorized = handler
}

export const remoteAdminRefusedText =
  '管理功能仅对服务器本机开放。如需从其他设备管理，请在服务器本机打开设置，设置管理密码并开启管理登录。'

export interface UnauthorizedActions {
  isAdminLogin: () => boolean
  goToLogin: () => void
  // shows the text and calls `closed` once the notification is gone
  notify: (text: string, closed: () => void) => void
}

// With admin login on, a refusal means "log in". With it off the server answers administration
// only to its own machine, so no password can help: explain that instead, once for a burst of
// refused requests, and stay on the page.
export function unauthorizedHandler(actions: UnauthorizedActions): () => void {
  let explaining = false
  return () => {
    if (actions.isAdminLogin()) {
      actions.goToLogin()
      return
    }
    if (explaining) return
    explaining = true
    actions.notify(remoteAdminRefusedText, () => (explaining = false))
  }
}

// The server sets no XSRF cookie. Looking for one makes the kit read the browser's cookie store
// asynchronously before every request, so a request asked for while the page renders went out
// only after the render: turned off, each request is sent at once.
const client: AxiosInstance = axios.create({ withXSRFToken: false })

// Every API call of the client goes through here. It never throws: a transport failure or a
// non-2xx answer becomes status false, statusCode 1 and the failure's text.
export async function request<T = any>(description: RequestDescription, http: AxiosInstance = client): Promise<ApiResult<T>> {
  try {
    const answer = await http.request({
      method: description.method ?? 'get',
      url: '/api' + description.url,
      data: description.data,
      params: description.params,
      headers: { 'Content-Type': 'application/json', ...description.headers },
    })
    const body = answer.data
    if (body === null || typeof body !== 'object') {
      return { status: false, statusCode: 1, msg: '服务器返回的数据无法识别' }
    }
    return body as ApiResult<T>
  } catch (error) {
    const failure = error as AxiosError
    console.error(failure.message)
    if (failure.response?.status === 401) onUnauthorized()
    return { status: false, statusCode: 1, msg: failure.message || String(error) }
  }
}
