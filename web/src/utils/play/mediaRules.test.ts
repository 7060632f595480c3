import { describe, expect, it } from 'vitest'
import { episodeIdFromVideoUrl, encodeImageName, imageUrl, videoCallerLink, videoUrl } from './mediaUrls'
import { formatPlayTime, normaliseRotation, parseAspectRatio, parseStoredVolume, rotationScale } from './playerRules'
import { preloadIndexes } from './placeholders'
import { desktopBatches, fillCeiling, firstBatch, nextBatch, phoneBatches, remaining, tileThumbWidth } from './batches'

describe('image address', () => {
  it.each([
    ['001.jpg', 'MDAxLmpwZw=='],
    ['第一页.jpg', btoa('%E7%AC%AC%E4%B8%80%E9%A1%B5.jpg')],
    ["a b+c(1)!~*'.jpg", btoa("a%20b%2Bc(1)!~*'.jpg")],
    ['x/y?.png', btoa('x%2Fy%3F.png')],
  ])('%s encodes as %s', (name, encoded) => {
    expect(encodeImageName(name)).toBe(encoded)
    expect(decodeURIComponent(atob(encodeImageName(name)))).toBe(name)
  })

  it.each([
    ['e1', 'a.jpg', 0, 0, '/api/files/image/e1/YS5qcGc='],
    ['e1', 'a.jpg', 240, 0, '/api/files/image/e1/YS5qcGc=?thumbWidth=240'],
    ['e1', 'a.jpg', 0, 2, '/api/files/image/e1/YS5qcGc=?thumbLevel=2'],
    ['e1', 'a.jpg', 240, 2, '/api/files/image/e1/YS5qcGc=?thumbWidth=240&thumbLevel=2'],
    ['e1', 'a.jpg', -5, -1, '/api/files/image/e1/YS5qcGc='],
    ['', 'a.jpg', 240, 0, ''],
    ['e1', '', 240, 0, ''],
  ])('episode %s, %s, width %d, level %d', (episode, name, width, level, expected) => {
    expect(imageUrl(episode, name, width, level)).toBe(expected)
  })

  it('gives the same address for the same Chinese name', () => {
    expect(imageUrl('e', '封面.jpg')).toBe(imageUrl('e', '封面.jpg'))
  })
})

describe('video addresses', () => {
  it.each([
    [videoUrl('ep42'), 'ep42'],
    ['http://h:1/api/video/mp4/ab-c/v.mp4', 'ab-c'],
    ['/api/video/subtitle/ep42', ''],
  ])('%s carries episode "%s"', (address, episode) => {
    expect(episodeIdFromVideoUrl(address)).toBe(episode)
  })

  it('builds the video caller link from the origin and the address', () => {
    expect(videoCallerLink('http://127.0.0.1:12345', videoUrl('e1'))).toBe(
      'trovixvideoplay://http://127.0.0.1:12345/api/video/mp4/e1/v.mp4',
    )
  })
})

describe('rotation', () => {
  it.each([
    [90, 90], [360, 0], [450, 90], [-90, 270], [630, 270],
  ])('%d° is held as %d°', (degrees, held) => {
    expect(normaliseRotation(degrees)).toBe(held)
  })

  it.each([
    [0, 1000, 500, 1],
    [180, 1000, 500, 1],
    [90, 1000, 500, 0.5],
    [270, 1000, 500, 0.5],
    [90, 500, 1000, 0.5],
    [90, 640, 360, 0.5625],
    [90, 800, 800, 1],
    [90, 0, 0, 1],
  ])('%d° in a %d × %d box scales by %d', (degrees, width, height, scale) => {
    expect(rotationScale(degrees, width, height)).toBeCloseTo(scale, 10)
  })
})

describe('time text', () => {
  it.each([
    [0, '0:00'], [5.9, '0:05'], [59, '0:59'], [60, '1:00'], [3599, '59:59'], [3600, '60:00'],
    [4523.4, '75:23'], [NaN, '0:00'], [-3, '0:00'], [Infinity, '0:00'],
  ])('%d s reads %s', (seconds, text) => {
    expect(formatPlayTime(seconds)).toBe(text)
  })
})

describe('stored volume and ratios', () => {
  it.each([
    [null, 1], ['', 1], ['0.35', 0.35], ['0', 0], ['1.7', 1], ['-2', 0], ['loud', 1],
  ])('"%s" reads as %d', (text, volume) => {
    expect(parseStoredVolume(text)).toBe(volume)
  })

  it.each([
    ['16:9', [16, 9]], ['640:458', [640, 458]], ['1.5:1', [1.5, 1]], ['16:0', undefined], ['wide', undefined],
  ])('%s', (text, pair) => {
    expect(parseAspectRatio(text)).toEqual(pair)
  })
})

describe('picture batches', () => {
  it.each([
    // count, rule, first, after one batch, remaining after one batch, fill ceiling
    [250, desktopBatches, 60, 80, 170, 200],
    [70, desktopBatches, 60, 70, 0, 70],
    [10, desktopBatches, 10, 10, 0, 10],
    [0, desktopBatches, 0, 0, 0, 0],
    [250, phoneBatches, 20, 30, 220, 100],
    [25, phoneBatches, 20, 25, 0, 25],
  ])('%d pictures', (count, rule, first, second, left, ceiling) => {
    expect(firstBatch(count, rule)).toBe(first)
    expect(nextBatch(first, count, rule)).toBe(second)
    expect(remaining(second, count)).toBe(left)
    expect(fillCeiling(count, rule)).toBe(ceiling)
  })

  it('counts 190 remaining when 60 of 250 are shown', () => {
    expect(remaining(firstBatch(250, desktopBatches), 250)).toBe(190)
  })

  it.each([
    [1200, 6, 200], [1201, 6, 200], [1000, 7, 142], [300, 0, 300],
  ])('content %d px in %d columns asks for %d px', (width, columns, thumb) => {
    expect(tileThumbWidth(width, columns)).toBe(thumb)
  })
})

describe('viewer preloading', () => {
  it.each([
    [0, 10, [0, 1, 2]],
    [5, 10, [3, 4, 5, 6, 7]],
    [9, 10, [7, 8, 9]],
    [0, 1, [0]],
    [0, 0, []],
  ])('index %d of %d preloads %j', (current, count, indexes) => {
    expect(preloadIndexes(current, count)).toEqual(indexes)
  })
})
