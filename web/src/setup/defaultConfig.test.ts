import { describe, expect, it } from 'vitest'
import {
  defaultAppSettings, defaultDisplayConfig, displayConfigForBrowsing, displayConfigForSettings,
  displayConfigKeyCount, scanDiskConfigFromStored,
} from './defaultConfig'

describe('display configuration defaults', () => {
  it('has exactly 62 keys', () => {
    expect(displayConfigKeyCount).toBe(62)
    expect(Object.keys(defaultDisplayConfig())).toHaveLength(62)
  })

  it('keeps the colour texts as written', () => {
    const config = defaultDisplayConfig()
    expect(config.definitionRgba).toBe('rgba(155, 88, 182,0.5)')
    expect(config.coverDisplayTagRgba).toBe('rgba(244, 54, 16,0.5)')
    expect(config.coverPosterData.map((c) => [c.name, c.width, c.height, c.type])).toEqual([
      ['Default 1', 300, 420, 'default'],
      ['Default 2', 400, 275, 'default'],
      ['Default 3', 524, 270, 'default'],
      ['Default 4', 480, 270, 'default'],
    ])
  })

  it('hands every reader its own deep copy', () => {
    const first = displayConfigForBrowsing('')
    first.leftDisplay.push('cup')
    first.coverPosterData[0].width = 1
    first.pageLimit = 7
    const second = displayConfigForSettings('')
    expect(second.leftDisplay).toHaveLength(7)
    expect(second.coverPosterData[0].width).toBe(300)
    expect(second.pageLimit).toBe(32)
  })
})

describe('reading a stored display configuration', () => {
  it.each([
    ['empty text', '', 32],
    ['empty object', '{}', 32],
    ['without pageLimit', '{"tagMode":"auto"}', 32],
    ['with pageLimit 50', '{"pageLimit":50}', 50],
    ['damaged text', '{"pageLimit":', 32],
    ['not an object', '[1,2]', 32],
    ['null', 'null', 32],
  ])('%s pages by the right size while browsing', (_name, stored, pageLimit) => {
    const config = displayConfigForBrowsing(stored)
    expect(config.pageLimit).toBe(pageLimit)
    expect(config.tagMode).toBe(stored.includes('auto') ? 'auto' : 'fixed')
  })

  it('keeps unknown keys while browsing and drops them in the settings form', () => {
    const stored = JSON.stringify({ pageLimit: 12, extraKey: 'kept', leftDisplay: ['sort'] })
    const browsing = displayConfigForBrowsing(stored)
    expect(browsing.extraKey).toBe('kept')
    expect(browsing.leftDisplay).toEqual(['sort'])
    expect(Object.keys(browsing)).toHaveLength(63)
    const settings = displayConfigForSettings(stored)
    expect(settings).not.toHaveProperty('extraKey')
    expect(settings.pageLimit).toBe(12)
    expect(Object.keys(settings)).toHaveLength(62)
  })

  it('does not share stored values with the parsed record', () => {
    const stored = '{"country":["Japan"]}'
    const a = displayConfigForBrowsing(stored)
    a.country.push('China')
    expect(displayConfigForBrowsing(stored).country).toEqual(['Japan'])
  })
})

describe('import configuration', () => {
  it('gives the defaults for an empty answer and a fresh copy each time', () => {
    const first = scanDiskConfigFromStored('')
    first.scanDiskPaths.push('/media')
    first.nfo.roots.push('x')
    const second = scanDiskConfigFromStored('')
    expect(second.scanDiskPaths).toEqual([])
    expect(second.nfo.roots).toEqual(['movie', 'root'])
    expect(second.videoSuffixName).toHaveLength(12)
    expect(second.coverPosterType).toBe(-1)
  })

  it('takes the stored nfo object whole', () => {
    const config = scanDiskConfigFromStored(JSON.stringify({ checkPath: false, nfo: { nfoStatus: false } }))
    expect(config.checkPath).toBe(false)
    expect(config.nfo).toEqual({ nfoStatus: false })
    expect(config.autoCreatePoster).toBe(true)
  })
})

it('application settings start from the documented values', () => {
  const settings = defaultAppSettings()
  expect(settings.logoName).toBe('Trovix')
  expect(settings.playAudioFormats).not.toContain('ac3')
  expect(settings.playVideoFormats).toEqual(['h264', 'vp8', 'vp9', 'av1', 'hevc'])
})
