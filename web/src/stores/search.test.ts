import { beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { performerNames, useSearchStore } from './search'
import type { SearchLogic, SidebarGroupType } from '@/setup/enumerations'

beforeEach(() => setActivePinia(createPinia()))

type Step =
  | ['query', SidebarGroupType, string]
  | ['logic', SidebarGroupType, SearchLogic]

function play(steps: Step[], type: SidebarGroupType, tagClassId = '') {
  const store = useSearchStore()
  for (const step of steps) {
    if (step[0] === 'query') store.setQuery(step[1], step[2], tagClassId)
    else store.setLogic(step[1], step[2], tagClassId)
  }
  const group = store.getSearchGroup(type, tagClassId)!
  return { logic: group.logic, options: [...group.options] }
}

describe('search store setQuery and setLogic', () => {
  it.each<[string, Step[], SidebarGroupType, SearchLogic, string[]]>([
    ['single selects', [['query', 'country', 'Japan']], 'country', 'single', ['Japan']],
    ['single again clears', [['query', 'country', 'Japan'], ['query', 'country', 'Japan']], 'country', 'single', []],
    ['single replaces', [['query', 'country', 'Japan'], ['query', 'country', 'China']], 'country', 'single', ['China']],
    ['all empties', [['query', 'country', 'Japan'], ['query', 'country', 'all']], 'country', 'single', []],
    ['empty value empties', [['query', 'year', '2020'], ['query', 'year', '']], 'year', 'single', []],
    [
      'multiOr toggles',
      [['logic', 'definition', 'multiOr'], ['query', 'definition', '4K'], ['query', 'definition', '8K'], ['query', 'definition', '4K']],
      'definition', 'multiOr', ['8K'],
    ],
    [
      'logic change empties',
      [['logic', 'country', 'multiOr'], ['query', 'country', 'Japan'], ['query', 'country', 'China'], ['logic', 'country', 'single']],
      'country', 'single', [],
    ],
    [
      'same logic keeps options',
      [['query', 'country', 'Japan'], ['logic', 'country', 'single']],
      'country', 'single', ['Japan'],
    ],
    [
      'not after multiAnd',
      [['logic', 'performer', 'multiAnd'], ['query', 'performer', 'p1'], ['query', 'performer', 'not']],
      'performer', 'single', ['not'],
    ],
    ['starRating maps to star', [['query', 'starRating', '0']], 'starRating', 'single', ['0']],
    [
      'not logic toggles',
      [['logic', 'cup', 'not'], ['query', 'cup', 'A'], ['query', 'cup', 'B']],
      'cup', 'not', ['A', 'B'],
    ],
  ])('%s', (_name, steps, type, logic, options) => {
    expect(play(steps, type)).toEqual({ logic, options })
  })

  it('sets the sort and never changes a logic for it', () => {
    const store = useSearchStore()
    store.setQuery('sort', 'titleAsc')
    store.setLogic('sort', 'multiOr')
    expect(store.searchData.sort).toBe('titleAsc')
    expect(store.getLogic('sort')).toBe('single')
    expect(store.checkSelected('sort', 'titleAsc')).toBe(true)
  })

  it('creates a tag class group on first use', () => {
    const store = useSearchStore()
    expect(store.searchData.tag).toEqual({})
    expect(store.checkSelected('diyTag', 'all', 'c1')).toBe(true)
    expect(store.searchData.tag).toEqual({})
    store.setQuery('diyTag', 't1', 'c1')
    expect(store.searchData.tag.c1).toEqual({ logic: 'single', options: ['t1'] })
    expect(store.getSearchGroup('diyTag', '')).toBeUndefined()
  })
})

describe('clear, checkSelected and removals', () => {
  it('clear keeps sort and logics', () => {
    const store = useSearchStore()
    store.setQuery('sort', 'hot')
    store.setLogic('country', 'multiOr')
    store.setQuery('country', 'Japan')
    store.setQuery('diyTag', 't1', 'c1')
    store.setLogic('diyTag', 'not', 'c2')
    store.setQuery('diyTag', 't2', 'c2')
    store.searchData.searchTextSlc.push('term')
    store.clear()
    const data = store.searchData
    expect(data.sort).toBe('hot')
    expect(data.country).toEqual({ logic: 'multiOr', options: [] })
    expect(data.tag).toEqual({ c1: { logic: 'single', options: [] }, c2: { logic: 'not', options: [] } })
    expect(data.searchTextSlc).toEqual([])
  })

  it.each([
    ['all with no options', [], 'all', true],
    ['all with options', ['Japan'], 'all', false],
    ['chosen value', ['Japan'], 'Japan', true],
    ['other value', ['Japan'], 'China', false],
  ])('checkSelected: %s', (_name, options, value, expected) => {
    const store = useSearchStore()
    store.searchData.country.options = options as string[]
    expect(store.checkSelected('country', value as string)).toBe(expected)
  })

  it('deleteDiyTagById removes the first occurrence in key order', () => {
    const store = useSearchStore()
    store.setLogic('diyTag', 'multiOr', 'c1')
    store.setQuery('diyTag', 'a', 'c1')
    store.setQuery('diyTag', 'b', 'c1')
    store.setLogic('diyTag', 'multiOr', 'c2')
    store.setQuery('diyTag', 'b', 'c2')
    store.deleteDiyTagById('b')
    expect(store.searchData.tag.c1.options).toEqual(['a'])
    expect(store.searchData.tag.c2.options).toEqual(['b'])
  })

  it('setQueryPerformer remembers the name and selects alone', () => {
    const store = useSearchStore()
    store.setLogic('performer', 'multiOr')
    store.setQuery('performer', 'p1')
    store.setQueryPerformer('p2', '演员乙')
    expect(store.searchData.performer).toEqual({ logic: 'single', options: ['p2'] })
    expect(performerNames.get('p2')).toBe('演员乙')
  })
})
