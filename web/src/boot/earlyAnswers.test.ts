import { afterEach, describe, expect, it, vi } from 'vitest'
import type { EarlyRequests } from './earlyAnswers'

const answer = (data: any) => Promise.resolve({ status: true, statusCode: 0, msg: '', data })

// a fresh module (its record of what was taken) on a page whose head asked for these
async function onPage(early: EarlyRequests | undefined) {
  vi.resetModules()
  vi.stubGlobal('window', { trovixEarlyRequests: early })
  return import('./earlyAnswers')
}

const early = (): EarlyRequests => ({
  appData: answer('app'),
  filesBases: Promise.resolve({ id: 'fb1', answer: answer('files base') }),
  firstPage: Promise.resolve({ key: '{"page":1}', answer: answer('page') }),
})

afterEach(() => vi.unstubAllGlobals())

describe('early answers', () => {
  it('serves each answer once, to the request it was sent for', async () => {
    const taken = await onPage(early())
    expect((await taken.earlyAppData())?.data).toBe('app')
    expect((await taken.earlyFilesBasesInfo('fb1'))?.data).toBe('files base')
    expect((await taken.earlyFirstPage('{"page":1}'))?.data).toBe('page')
    // later requests (another files base, a reload of the list) go to the server
    expect(await taken.earlyAppData()).toBeUndefined()
    expect(await taken.earlyFilesBasesInfo('fb1')).toBeUndefined()
    expect(await taken.earlyFirstPage('{"page":1}')).toBeUndefined()
  })

  it.each([
    ['another files base', (t: typeof import('./earlyAnswers')) => t.earlyFilesBasesInfo('fb2')],
    ['another first page', (t: typeof import('./earlyAnswers')) => t.earlyFirstPage('{"page":1,"limit":20}')],
  ])('has nothing for %s', async (_, ask) => {
    expect(await ask(await onPage(early()))).toBeUndefined()
  })

  it.each([
    ['a page without early requests', undefined],
    ['early requests that found nothing', { appData: Promise.resolve(undefined), filesBases: Promise.resolve(undefined), firstPage: Promise.resolve(undefined) }],
  ])('has nothing on %s', async (_, requests) => {
    const taken = await onPage(requests)
    expect(await taken.earlyAppData()).toBeUndefined()
    expect(await taken.earlyFilesBasesInfo('fb1')).toBeUndefined()
    expect(await taken.earlyFirstPage('{"page":1}')).toBeUndefined()
  })
})
