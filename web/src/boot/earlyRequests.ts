// Runs from the page's head while the client's script is still on its way, and asks for what the
// first screen waits on: the application data, the first files base and, on the list pages, its
// first page. The client takes the answers when it starts (earlyAnswers.ts) instead of asking
// for them one after the other. Built into index.html on its own (vite.config.ts).
import { displayConfigForBrowsing } from '@/setup/defaultConfig'
import { readStored, writeStored } from '@/utils/pageStorage'
import type { ApiResult } from '@/utils/request'
import type { FilesBases } from '@/utils/types'
import type { EarlyRequests } from './earlyAnswers'
import { firstActiveFilesBases, firstPageBody, listPaths, pageLimitOf } from './firstPage'

// the answer when it succeeded; nothing otherwise, and the client asks again itself, so that a
// failure is reported the way it always is
async function ask(url: string, body?: unknown): Promise<ApiResult | undefined> {
  try {
    const answer = await fetch('/api' + url, {
      method: body === undefined ? 'GET' : 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    })
    if (!answer.ok) return undefined
    const result = await answer.json()
    return result?.status === true ? result : undefined
  } catch {
    return undefined
  }
}

const askFilesBases = (id: string) => ask(`/filesBases/info/${encodeURIComponent(id)}`)
const firstPageKey = (filesBasesId: string, pageLimit: number) => JSON.stringify(firstPageBody(filesBasesId, pageLimit))
const askFirstPage = (key: string) => ({ key, answer: ask('/resource/dataList', JSON.parse(key)) })

// The files base and page size the last start opened with. Their requests leave beside the
// application data's instead of after it, and serve when the answers show they are still the
// ones to ask for.
interface LastStart {
  filesBasesId: string
  pageLimit: number
}
const lastStartKey = 'lastStartRequests'
function readLastStart(): LastStart | undefined {
  try {
    const last = JSON.parse(readStored(lastStartKey) ?? 'null')
    return typeof last?.filesBasesId === 'string' && typeof last?.pageLimit === 'number' ? last : undefined
  } catch {
    return undefined
  }
}
const last = readLastStart()
const onList = listPaths.includes(window.location.pathname)
const lastFilesBases = last && askFilesBases(last.filesBasesId)
const lastFirstPage = last && onList ? askFirstPage(firstPageKey(last.filesBasesId, last.pageLimit)) : undefined

const appData = ask('/app/data')
const filesBases = appData.then((answer) => {
  const first = firstActiveFilesBases((answer?.data?.filesBases ?? []) as FilesBases[])
  if (!first) return undefined
  return { id: first.id, answer: first.id === last?.filesBasesId ? lastFilesBases! : askFilesBases(first.id) }
})
const firstPage = filesBases.then(async (asked) => {
  const record = (await asked?.answer)?.data as FilesBases | undefined
  if (!asked || !record) return undefined
  const pageLimit = pageLimitOf(displayConfigForBrowsing(record.filesBasesSetting?.config_json_data))
  writeStored(lastStartKey, JSON.stringify({ filesBasesId: asked.id, pageLimit } satisfies LastStart))
  if (!onList) return undefined
  const key = firstPageKey(asked.id, pageLimit)
  return key === lastFirstPage?.key ? lastFirstPage : askFirstPage(key)
})

window.trovixEarlyRequests = { appData, filesBases, firstPage } satisfies EarlyRequests
