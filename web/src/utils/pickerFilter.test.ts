import { describe, expect, it } from 'vitest'
import { filterByText, textMatches } from './pickerFilter'

const performers = [
  { name: '张三', aliasName: 'Zhang (San)', keyWords: 'zs' },
  { name: 'Anna', aliasName: '', keyWords: 'an' },
  { name: '李四', aliasName: null, keyWords: 'ls' },
]
const fields = (p: (typeof performers)[number]) => [p.name, p.aliasName, p.keyWords]

describe('picker filters', () => {
  it.each([
    ['', ['张三', 'Anna', '李四']],
    ['ZS', ['张三']],
    ['anna', ['Anna']],
    ['(', ['张三']],
    ['(san)', ['张三']],
    ['.*', []],
    ['[', []],
    ['  李 ', []],
    ['李', ['李四']],
    ['s', ['张三', '李四']],
  ])('"%s" finds %o', (typed, names) => {
    expect(filterByText(performers, typed, fields).map((p) => p.name)).toEqual(names)
  })

  it('ignores missing fields', () => {
    expect(textMatches('x', undefined, null)).toBe(false)
  })
})
