import { afterEach, describe, expect, it, vi } from 'vitest'
import { sfmTexts } from './texts'
import type { UploadItem } from './uploadItems'
import { uploadOne } from './uploadTransfer'

// Stands in for the browser's XMLHttpRequest; the test plays the server's part.
class FakeXhr {
  static last: FakeXhr
  upload: { onprogress?: (event: { lengthComputable: boolean; loaded: number; total: number }) => void } = {}
  onload?: () => void
  onerror?: () => void
  ontimeout?: () => void
  status = 0
  responseText = ''
  timeout = 0
  target = ''
  sent?: FormData
  constructor() {
    FakeXhr.last = this
  }
  open(method: string, url: string) {
    this.target = `${method} ${url}`
  }
  send(body: FormData) {
    this.sent = body
  }
  answer(status: number, text: string) {
    this.status = status
    this.responseText = text
    this.onload?.()
  }
}

const t = sfmTexts('zhCn')
const newItem = (): UploadItem => ({ id: 1, file: new File(['abc'], 'a.txt'), path: '/a.txt', progress: 0, message: '', status: 'pending' })

afterEach(() => vi.unstubAllGlobals())

describe('one upload', () => {
  it('sends the multipart fields, follows progress and marks success', async () => {
    vi.stubGlobal('XMLHttpRequest', FakeXhr)
    const item = newItem()
    const done = uploadOne(item, '/srv/up', 300000, t)
    const xhr = FakeXhr.last
    expect(xhr.target).toBe('POST /api/sfm/uploadFile')
    expect(xhr.timeout).toBe(300000)
    expect([xhr.sent?.get('file_path'), xhr.sent?.get('upload_path'), (xhr.sent?.get('file') as File).name]).toEqual([
      '/a.txt', '/srv/up', 'a.txt',
    ])
    xhr.upload.onprogress?.({ lengthComputable: true, loaded: 1, total: 2 })
    expect([item.progress, item.status]).toEqual([50, 'uploading'])
    xhr.answer(200, '{"status":true,"statusCode":0,"msg":"success","data":true}')
    await done
    expect([item.progress, item.status, item.message]).toEqual([100, 'success', ''])
  })

  it("keeps the server's refusal on the item without failing the transfer", async () => {
    vi.stubGlobal('XMLHttpRequest', FakeXhr)
    const item = newItem()
    const done = uploadOne(item, '/srv/up', 300000, t)
    FakeXhr.last.answer(200, '{"status":false,"statusCode":100,"msg":"路径无效或超出允许范围","data":null}')
    await done
    expect([item.status, item.message]).toEqual(['error', '路径无效或超出允许范围'])
  })

  it.each([
    ['HTTP 500', (x: FakeXhr) => x.answer(500, 'boom'), '上传失败'],
    ['an answer that is not JSON', (x: FakeXhr) => x.answer(200, '<html>'), '上传失败'],
    ['a network error', (x: FakeXhr) => x.onerror?.(), '上传发生错误'],
    ['the time limit', (x: FakeXhr) => x.ontimeout?.(), '上传超时'],
  ])('%s fails the transfer with its text', async (_, happen, text) => {
    vi.stubGlobal('XMLHttpRequest', FakeXhr)
    const item = newItem()
    const done = uploadOne(item, '/srv/up', 300000, t)
    happen(FakeXhr.last)
    await expect(done).rejects.toThrow(text)
    expect([item.status, item.message]).toEqual(['error', text])
  })
})
