import { describe, expect, it } from 'vitest'
import { firstEnabledId, highlightParts } from './highlight'

const shown = (text: string, search: string) =>
  highlightParts(text, search).map((p) => (p.hit ? `[${p.text}]` : p.text)).join('')

describe('highlightParts', () => {
  it.each([
    ['/Media/Films/a.mp4', 'films', '/Media/[Films]/a.mp4'],
    ['/a/FILMS/films.mkv', 'Films', '/a/[FILMS]/[films].mkv'],
    ['/a/b.mp4', 'c', '/a/b.mp4'],
    ['/a/(x).mp4', '(x)', '/a/[(x)].mp4'],
    ['/a/.*.mp4', '.*', '/a/[.*].mp4'],
    ['<b>x</b>', '<b>', '[<b>]x</b>'],
    ['/a', '', '/a'],
    ['aaaa', 'aa', '[aa][aa]'],
  ])('%s with %s', (text, search, wanted) => {
    expect(shown(text, search)).toBe(wanted)
  })
})

describe('firstEnabledId', () => {
  it.each([
    [[{ id: 'a', status: false }, { id: 'b', status: true }], 'b'],
    [[{ id: 'a', status: true }, { id: 'b', status: true }], 'a'],
    [[{ id: 'a', status: false }], ''],
    [[], ''],
  ])('%j gives %s', (list, wanted) => {
    expect(firstEnabledId(list)).toBe(wanted)
  })
})
