import { describe, expect, it } from 'vitest'
import { defaultDisplayConfig, displayConfigKeyCount } from '@/setup/defaultConfig'
import type { FilesBases } from '@/utils/types'
import { filesBaseEdit, filesBaseSaveBody } from './filesBaseEdit'

const record = (config: string, relations: [string, boolean][]): FilesBases => ({
  id: 'fb1', name: 'Films', sort: 0, addTime: null, status: true,
  filesRelatedPerformerBases: relations.map(([id, main]) => ({ performerBases_id: id, main }) as never),
  filesBasesSetting: { filesBases_id: 'fb1', config_json_data: config },
})

describe('filesBaseEdit', () => {
  it.each([
    ['empty configuration saves every default key', '', defaultDisplayConfig().pageLimit],
    ['stored keys win', '{"pageLimit": 7}', 7],
    ['unknown keys are dropped', '{"pageLimit": 9, "madeUp": 1}', 9],
    ['damaged text falls back to the defaults', '{oops', defaultDisplayConfig().pageLimit],
  ])('%s', (_, stored, pageLimit) => {
    const edit = filesBaseEdit(record(stored, [['pb1', true]]))
    const saved = JSON.parse(filesBaseSaveBody(edit)!.config)
    expect(Object.keys(saved)).toHaveLength(displayConfigKeyCount)
    expect(saved.pageLimit).toBe(pageLimit)
    expect('madeUp' in saved).toBe(false)
  })

  it('editing the copy leaves the defaults alone', () => {
    const edit = filesBaseEdit(record('', [['pb1', true]]))
    edit.config.coverPosterData.push({ name: 'x', width: 1, height: 1, type: 'diy' })
    expect(defaultDisplayConfig().coverPosterData).toHaveLength(4)
  })
})

describe('filesBaseSaveBody', () => {
  it.each([
    ['main in related', 'pb1', ['pb1', 'pb2'], true],
    ['main outside related', 'pb3', ['pb1', 'pb2'], false],
    ['no related', 'pb1', [], false],
  ])('%s', (_, main, related, sent) => {
    const edit = filesBaseEdit(record('', [['pb1', true]]))
    edit.mainPerformerBasesId = main
    edit.relatedPerformerBases = related
    const body = filesBaseSaveBody(edit)
    expect(body !== undefined).toBe(sent)
    if (body) expect(body).toMatchObject({ id: 'fb1', mainPerformerBasesId: main, relatedPerformerBases: related })
  })
})
