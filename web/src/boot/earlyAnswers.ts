import type { ApiResult } from '@/utils/request'
import type { ResourceListAnswer } from '@/utils/resourceList'
import type { FilesBases } from '@/utils/types'

// What the page's head asks for before the client has loaded (earlyRequests.ts). Each answer
// is there only if it succeeded; the client's own request stands in for anything else.
type Answer<T> = Promise<T | undefined>
export interface EarlyRequests {
  appData: Answer<ApiResult>
  filesBases: Promise<{ id: string; answer: Answer<ApiResult<FilesBases>> } | undefined>
  firstPage: Promise<{ key: string; answer: Answer<ResourceListAnswer> } | undefined>
}

declare global {
  interface Window {
    trovixEarlyRequests?: EarlyRequests
  }
}

// Each early answer serves once, the start-up request it was sent for; later requests (another
// files base, a reload of the list) go to the server.
const taken = new Set<keyof EarlyRequests>()
function take<K extends keyof EarlyRequests>(name: K): EarlyRequests[K] | undefined {
  const early = typeof window === 'undefined' ? undefined : window.trovixEarlyRequests
  if (!early || taken.has(name)) return undefined
  taken.add(name)
  return early[name]
}

export const earlyAppData = async (): Answer<ApiResult> => take('appData')

export async function earlyFilesBasesInfo(id: string): Answer<ApiResult<FilesBases>> {
  const asked = await take('filesBases')
  return asked?.id === id ? asked.answer : undefined
}

// `key` is the request body as JSON: an early page asked with other terms is not this page
export async function earlyFirstPage(key: string): Answer<ResourceListAnswer> {
  const asked = await take('firstPage')
  return asked?.key === key ? asked.answer : undefined
}
