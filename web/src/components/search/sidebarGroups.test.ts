import { describe, expect, it } from 'vitest'
import { sidebarGroups, yearOptions } from './sidebarGroups'
import { defaultDisplayConfig } from '@/setup/defaultConfig'
import type { TagClass } from '@/utils/types'

describe('sidebar groups', () => {
  it('lists the years from the current one down to 2000, then before 2000', () => {
    const years = yearOptions(2026)
    expect(years).toHaveLength(28)
    expect(years[0]).toEqual({ value: '2026', label: '2026年' })
    expect(years[26].value).toBe('2000')
    expect(years[27]).toEqual({ value: 'before_2000', label: '2000前' })
  })

  it('follows leftDisplay, adds the cup group after performers and shows enabled sidebar tag classes', () => {
    const config = { ...defaultDisplayConfig(), plugInUnit_Cup: true, plugInUnit_Cup_Text: '罩杯' }
    const classes = [
      { id: 'c1', name: '类型', leftShow: true, status: true },
      { id: 'c2', name: '隐藏', leftShow: false, status: true },
      { id: 'c3', name: '停用', leftShow: true, status: false },
    ] as TagClass[]
    const groups = sidebarGroups({
      config, tagClasses: classes, tagsOfClass: () => [], topPerformers: [], currentYear: 2026, cupWord: '罩杯',
    })
    expect(groups.map((g) => g.title)).toEqual(['排序', '国家', '清晰度', '年份', '评分', '演员', '罩杯', '类型'])
    expect(groups.find((g) => g.type === 'sort')!.options).toHaveLength(10)
    expect(groups.find((g) => g.type === 'country')!.logics).toEqual(['single', 'multiOr'])
    expect(groups.find((g) => g.type === 'cup')!.options[1].label).toBe('A 罩杯')
    expect(groups.find((g) => g.type === 'cup')!.options).toHaveLength(17)
  })
})
