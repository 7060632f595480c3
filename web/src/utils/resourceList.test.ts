import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createResourceList, type ResourceListBody } from './resourceList'
import { newSearchData } from '@/stores/search'
import type { Resource } from './types'

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

const page = (n: number) => Array.from({ length: n }, (_, i) => ({ id: `r${i}` }) as Resource)

function setup(answers: ((body: ResourceListBody) => unknown)[] = []) {
  const bodies: ResourceListBody[] = []
  const errors: string[] = []
  const fetch = vi.fn(async (body: ResourceListBody) => {
    bodies.push(JSON.parse(JSON.stringify(body)))
    const answer = answers.shift()
    return (answer ? answer(body) : { status: true, statusCode: 0, msg: 'OK', data: { dataList: page(2), total: 40 } }) as never
  })
  const list = createResourceList({
    fetch,
    filesBasesId: () => 'fb1',
    searchData: () => newSearchData(),
    pageLimit: () => 20,
    onError: (m) => errors.push(m),
  })
  return { list, bodies, errors, fetch }
}

describe('resource list', () => {
  it('merges a burst of resets into one counted request for page 1', async () => {
    const { list, bodies } = setup()
    const runs = [list.reset(), list.reset(), list.reset()]
    await vi.advanceTimersByTimeAsync(200)
    expect(await Promise.all(runs)).toEqual([true, true, true])
    expect(bodies).toEqual([{ fetchCount: true, page: 1, limit: 20, filesBasesId: 'fb1', searchData: newSearchData() }])
    expect(list.state.total).toBe(40)
    expect(list.state.fetchCount).toBe(false)
  })

  it('pages without a new total and keeps the total shown', async () => {
    const { list, bodies } = setup([
      () => ({ status: true, data: { dataList: page(20), total: 40 } }),
      () => ({ status: true, data: { dataList: page(3), total: 0 } }),
    ])
    const first = list.reset()
    await vi.advanceTimersByTimeAsync(200)
    await first
    const second = list.changePage(3)
    await vi.advanceTimersByTimeAsync(200)
    await second
    expect(bodies[1]).toMatchObject({ fetchCount: false, page: 3 })
    expect(list.state.total).toBe(40)
    expect(list.state.list).toHaveLength(3)
  })

  it('ignores page changes while a reset runs', async () => {
    const { list, bodies } = setup()
    const reset = list.reset()
    expect(await list.changePage(2)).toBe(false)
    await vi.advanceTimersByTimeAsync(200)
    await reset
    expect(bodies).toHaveLength(1)
    expect(list.state.page).toBe(1)
  })

  it('shows a failure and keeps the list empty after a reset', async () => {
    const { list, errors } = setup([() => ({ status: false, statusCode: 1, msg: 'Request failed with status code 500' })])
    const reset = list.reset()
    await vi.advanceTimersByTimeAsync(200)
    expect(await reset).toBe(false)
    expect(errors).toEqual(['Request failed with status code 500'])
    expect(list.state.list).toEqual([])
    expect(list.state.resetting).toBe(false)
  })

  it('reload asks for a new total only when told', async () => {
    const { list, bodies } = setup()
    const r1 = list.reload(false)
    await vi.advanceTimersByTimeAsync(200)
    await r1
    const r2 = list.reload(true)
    await vi.advanceTimersByTimeAsync(200)
    await r2
    expect(bodies.map((b) => b.fetchCount)).toEqual([true, true])
    const r3 = list.reload(false)
    await vi.advanceTimersByTimeAsync(200)
    await r3
    expect(bodies[2].fetchCount).toBe(false)
  })

  it('never lets a slow earlier answer overwrite a later one', async () => {
    let releaseFirst: (v: unknown) => void = () => {}
    const { list } = setup([
      () => new Promise((resolve) => (releaseFirst = resolve)),
      () => ({ status: true, data: { dataList: page(5), total: 5 } }),
    ])
    const first = list.reset()
    await vi.advanceTimersByTimeAsync(200)
    const second = list.reset()
    await vi.advanceTimersByTimeAsync(200)
    await second
    releaseFirst({ status: true, data: { dataList: page(9), total: 9 } })
    await first
    expect(list.state.list).toHaveLength(5)
    expect(list.state.total).toBe(5)
  })

  it.each([
    ['the same first page', 20, true],
    ['another page size', 10, false],
  ])('a reset takes an answer already on its way for %s', async (_, limit, taken) => {
    const { list, bodies, fetch } = setup()
    const prefetchedBody = { fetchCount: true, page: 1, limit, filesBasesId: 'fb1', searchData: newSearchData() }
    const early = Promise.resolve({ status: true, statusCode: 0, msg: 'OK', data: { dataList: page(7), total: 7 } })
    const lists = createResourceList({
      fetch,
      prefetched: (body) => (JSON.stringify(body) === JSON.stringify(prefetchedBody) ? early : undefined),
      filesBasesId: () => 'fb1',
      searchData: () => newSearchData(),
      pageLimit: () => 20,
      onError: () => {},
    })
    const reset = lists.reset()
    if (!taken) await vi.advanceTimersByTimeAsync(200)
    expect(await reset).toBe(true)
    expect(lists.state.list).toHaveLength(taken ? 7 : 2)
    expect(lists.state.total).toBe(taken ? 7 : 40)
    expect(bodies).toHaveLength(taken ? 0 : 1)
    expect(list.state.list).toHaveLength(0)
  })
})
