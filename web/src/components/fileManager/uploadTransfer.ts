import { uploadFileUrl } from './sfmApi'
import type { SfmTexts } from './texts'
import type { UploadItem } from './uploadItems'

// Sends one item as a multipart form ("file", "file_path", "upload_path") and follows its
// progress. The server's refusal marks the item "error" with its text but is no transfer
// failure; another HTTP status, a network error or the time limit fail the transfer (rejects).
export function uploadOne(item: UploadItem, uploadPath: string, timeout: number, t: SfmTexts): Promise<void> {
  return new Promise((resolve, reject) => {
    const fail = (text: string) => {
      item.status = 'error'
      item.message = text
      reject(new Error(text))
    }
    const form = new FormData()
    form.append('file', item.file)
    form.append('file_path', item.path)
    form.append('upload_path', uploadPath)
    const xhr = new XMLHttpRequest()
    xhr.open('POST', uploadFileUrl)
    xhr.timeout = timeout
    xhr.upload.onprogress = (event) => {
      if (!event.lengthComputable) return
      item.progress = Math.round((event.loaded / event.total) * 100)
      item.status = 'uploading'
    }
    xhr.onload = () => {
      if (xhr.status < 200 || xhr.status >= 300) return fail(t('uploadFailed'))
      let answer: { status?: boolean; msg?: string }
      try {
        answer = JSON.parse(xhr.responseText)
      } catch {
        return fail(t('uploadFailed'))
      }
      if (answer?.status) {
        item.progress = 100
        item.status = 'success'
      } else {
        item.status = 'error'
        item.message = answer?.msg ?? ''
      }
      resolve()
    }
    xhr.onerror = () => fail(t('uploadError'))
    xhr.ontimeout = () => fail(t('uploadTimeout'))
    item.status = 'uploading'
    xhr.send(form)
  })
}
