import { describe, expect, it } from 'vitest'
import { defaultDisplayConfig, defaultScanDiskConfig, scanDiskConfigFromStored } from '@/setup/defaultConfig'
import { withCoverSize } from './scanDiskConfig'

describe('withCoverSize', () => {
  const sizes = defaultDisplayConfig().coverPosterData
  it.each([
    [-1, 0, 0],
    [0, 300, 420],
    [1, 400, 275],
    [9, 11, 22],
  ])('type %i sends %i × %i', (type, width, height) => {
    const config = { ...defaultScanDiskConfig(), coverPosterType: type, coverPosterWidth: 11, coverPosterHeight: 22 }
    expect(withCoverSize(config, sizes)).toMatchObject({ coverPosterWidth: width, coverPosterHeight: height })
  })
})

describe('scanDiskConfigFromStored', () => {
  it.each([
    ['', [], true],
    ['{"scanDiskPaths": ["/m"], "nfo": {"nfoStatus": false}}', ['/m'], false],
  ])('%s', (stored, paths, nfoStatus) => {
    const config = scanDiskConfigFromStored(stored)
    expect(config.scanDiskPaths).toEqual(paths)
    expect(config.nfo.nfoStatus).toBe(nfoStatus)
    expect(config.videoSuffixName.length).toBe(12)
  })
})
