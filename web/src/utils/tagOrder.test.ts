import { describe, expect, it } from 'vitest'
import { changedPositions, groupByClass, moveEntry } from './tagOrder'

const list = (...ids: string[]) => ids.map((id, sort) => ({ id, sort }))

describe('tag order', () => {
  it.each([
    ['nothing moved', list('a', 'b', 'c', 'd'), []],
    ['third class up', moveEntry(list('a', 'b', 'c', 'd'), 2, -1), [{ id: 'c', sort: 1 }, { id: 'b', sort: 2 }]],
    [
      'first tag dragged to the end',
      [...list('a', 'b', 'c', 'd').slice(1), { id: 'a', sort: 0 }],
      [{ id: 'b', sort: 0 }, { id: 'c', sort: 1 }, { id: 'd', sort: 2 }, { id: 'a', sort: 3 }],
    ],
    ['stored sorts all zero', [{ id: 'a', sort: 0 }, { id: 'b', sort: 0 }], [{ id: 'b', sort: 1 }]],
  ])('%s', (_name, moved, changed) => {
    expect(changedPositions(moved)).toEqual(changed)
  })

  it.each([
    [0, -1, ['a', 'b', 'c']],
    [2, 1, ['a', 'b', 'c']],
    [0, 1, ['b', 'a', 'c']],
    [2, -1, ['a', 'c', 'b']],
  ] as const)('moving %i by %i gives %o', (index, step, ids) => {
    expect(moveEntry(list('a', 'b', 'c'), index, step).map((e) => e.id)).toEqual(ids)
  })

  it('groups tags by class in their order', () => {
    const tags = [
      { id: '1', tagClass_id: 'x' },
      { id: '2', tagClass_id: 'y' },
      { id: '3', tagClass_id: 'x' },
    ]
    expect(groupByClass(tags)).toEqual({ x: [tags[0], tags[2]], y: [tags[1]] })
  })
})
