import { describe, expect, it } from 'vitest'
import { t } from './i18n'
import { zhCn } from './zhCn'

function countTexts(node: unknown): number {
  if (typeof node === 'string') return 1
  return Object.values(node as Record<string, unknown>).reduce<number>((n, v) => n + countTexts(v), 0)
}

describe('$t', () => {
  it.each([
    ['btn.submit', undefined, '提交'],
    ['sort.addTimeDesc', undefined, '时间倒叙'],
    ['country.OtherCountry', undefined, '其他国家'],
    ['definition.HighDefinition', undefined, '高清'],
    ['before_2000', undefined, '2000前'],
    ['missing.key', undefined, 'missing.key'],
    ['btn.submit.deeper', undefined, 'btn.submit.deeper'],
    ['', undefined, ''],
  ])('%s gives %s', (key, values, expected) => {
    expect(t(key, values)).toBe(expected)
  })

  it('returns a group as its JSON text', () => {
    expect(JSON.parse(t('country'))).toEqual(zhCn.country)
    expect(Object.keys(JSON.parse(t('country')))).toHaveLength(49)
  })

  it('holds 99 texts', () => {
    expect(countTexts(zhCn)).toBe(99)
  })
})
