import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'

const answers = new Map<string, unknown>()
vi.mock('@/utils/request', () => ({
  request: vi.fn(async ({ url }: { url: string }) => answers.get(url) ?? { status: false, statusCode: 1, msg: 'missing' }),
}))

import { useAppStore } from './app'

const relation = (id: string, main: boolean) => ({ id: `r-${id}`, filesBases_id: 'fb', performerBases_id: id, main })

function filesBase(relations: ReturnType<typeof relation>[], config: string) {
  return {
    status: true,
    data: { id: 'fb', name: 'Default', status: true, filesRelatedPerformerBases: relations, filesBasesSetting: { filesBases_id: 'fb', config_json_data: config } },
  }
}

beforeEach(() => {
  setActivePinia(createPinia())
  answers.clear()
  answers.set('/performer/list/top/preferred', { status: true, data: [] })
  answers.set('/tag/data/fb', { status: true, data: { tagClass: [{ id: 'c1' }], tag: [{ id: 't1', tagClass_id: 'c1', status: true }] } })
})

describe('app store', () => {
  it.each([
    ['main relation', [relation('a', false), relation('b', true)], 'b'],
    ['no main relation takes the first', [relation('a', false), relation('b', false)], 'a'],
    ['no relation', [], ''],
  ])('current files base: %s', async (_n, relations, main) => {
    answers.set('/filesBases/info/fb', filesBase(relations, ''))
    const app = useAppStore()
    expect(await app.initCurrentFilesBases('fb')).toEqual({ status: true, msg: '' })
    expect(app.currentMainPerformerBasesId).toBe(main)
    expect(app.currentPerformerBasesIds).toEqual(relations.map((r) => r.performerBases_id))
    expect(app.currentConfigApp.pageLimit).toBe(32)
  })

  it('lays the stored display configuration over the defaults', async () => {
    answers.set('/filesBases/info/fb', filesBase([], '{"pageLimit":50,"performer_Text":"艺人"}'))
    const app = useAppStore()
    await app.initCurrentFilesBases('fb')
    expect(app.currentConfigApp.pageLimit).toBe(50)
    expect(app.currentPerformerText).toBe('艺人')
    expect(app.currentCupText).toBe('Cup')
    expect(app.cupText('C')).toBe('C Cup')
  })

  it('reports a failed files base read and changes nothing', async () => {
    const app = useAppStore()
    expect(await app.initCurrentFilesBases('fb')).toEqual({ status: false, msg: 'missing' })
    expect(app.currentFilesBases).toEqual({})
  })

  it.each([
    [{}, false, true],
    [{ isAdminLogin: true }, false, false],
    [{ isAdminLogin: true }, true, true],
  ])('administrator rule for %j, logged in %s', (appConfig, loggedIn, visible) => {
    const app = useAppStore()
    app.appConfig = appConfig
    app.adminLoginStatus = loggedIn
    expect(app.displayAdminFn).toBe(visible)
  })

  it('names the product Trovix when the logo name is missing', () => {
    const app = useAppStore()
    expect(app.getLogoName).toBe('Trovix')
    app.appConfig = { logoName: '' }
    expect(app.getLogoName).toBe('Trovix')
    app.appConfig = { logoName: '我的片库' }
    expect(app.getLogoName).toBe('我的片库')
  })
})
