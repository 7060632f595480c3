import { describe, expect, it } from 'vitest'
import { composeLocation, parentLocation, splitPath } from './location'

describe('location composition', () => {
  it.each([
    [[], ''],
    [['/'], '/'],
    [['/', 'home', 'films'], '/home/films'],
    [['C:'], 'C:'],
    [['C:', 'Users'], 'C:/Users'],
    [['C:/', 'Media', 'a'], 'C://Media/a'],
    [['D:/Media', 'films'], 'D:/Media/films'],
  ])('%j gives %j', (location, path) => {
    expect(composeLocation(location)).toBe(path)
  })
})

describe('path splitting', () => {
  it.each([
    ['C:/Media/a/b.mp4', ['C:/', 'Media', 'a', 'b.mp4']],
    ['C:\\Media\\a', ['C:/', 'Media', 'a']],
    ['c:/x/', ['c:/', 'x']],
    ['C:/', ['C:/']],
    ['C:', ['C:']],
    ['/home/films/a.mp4', ['/', 'home', 'films', 'a.mp4']],
    ['/', ['/']],
    ['//srv//x', ['/', 'srv', 'x']],
    ['\\srv\\x', ['/', 'srv', 'x']],
    ['Users/x/', ['Users', 'x']],
    ['a/ /b', ['a', 'b']],
    ['a/ b /c', ['a', ' b ', 'c']],
    ['', []],
    ['1:/x', ['1:', 'x']],
  ])('%j gives %j', (path, segments) => {
    expect(splitPath(path)).toEqual(segments)
  })

  it.each([
    ['C:/Media/a/b.mp4', 'C://Media/a'],
    ['/srv/media/a.mp4', '/srv/media'],
    ['/a.mp4', '/'],
  ])('the folder holding %j is sent as %j', (path, folder) => {
    expect(composeLocation(parentLocation(path))).toBe(folder)
  })
})
