import { describe, expect, it } from 'vitest'
import { compareVersions, isNewerVersion } from './version'

describe('compareVersions', () => {
  it.each([
    ['3.0.10', '3.0.2', 1],
    ['3.0', '3.0.2', -1],
    ['3.0.2', '3.0.2', 0],
    ['3.0.2.0', '3.0.2', 0],
    ['4', '3.9.9', 1],
    ['3.x.1', '3.0.2', -1],
    ['3.x.3', '3.0.2', 1],
    ['2.9.9', '3.0.0', -1],
  ])('%s against %s gives %i', (a, b, wanted) => {
    expect(compareVersions(a, b)).toBe(wanted)
  })
})

describe('isNewerVersion', () => {
  it.each([
    ['3.0.10', true],
    ['3.0.3', true],
    ['3.0.2', false],
    ['3.0', false],
    ['', false],
  ])('%s newer than 3.0.2: %s', (latest, wanted) => {
    expect(isNewerVersion(latest)).toBe(wanted)
  })
})
