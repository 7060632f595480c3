import { describe, expect, it } from 'vitest'
import { defaultDisplayConfig } from '@/setup/defaultConfig'
import { ageInYears } from './age'
import {
  storedCoverMode,
  allTagIds, coverBoxHeight, coverTargetSize, episodeLabel, frameScaledSize, measurementsLine,
  newResourceRecord, recordFromResource, tagIdsByClass, tagIdsKeepingHidden,
} from './resourceForm'

const sizes = defaultDisplayConfig().coverPosterData
const remembered = { width: 640, height: 360 }

describe('resource form rules', () => {
  it.each([
    [-1, remembered],
    [0, { width: 300, height: 420 }],
    [1, { width: 400, height: 275 }],
    [3, { width: 480, height: 270 }],
    [9, remembered],
  ])('cover mode %i cuts to %o', (mode, size) => {
    expect(coverTargetSize(mode, remembered, sizes)).toEqual(size)
  })

  it.each([
    [undefined, { width: 300, height: 420 }, 420],
    [0, { width: 400, height: 275 }, 206],
    [200, { width: 300, height: 420 }, 280],
    [250, { width: 480, height: 270 }, 141],
  ])('cover box of width %s for %o is %i high', (width, target, height) => {
    expect(coverBoxHeight(width, target)).toBe(height)
  })

  it.each([
    ['digit', 0, '/v/a.mp4', '1'],
    ['fileName', 0, '/v/a.mp4', '1.a.mp4'],
    ['fileName', 2, 'D:\\films\\b\\', '3.b'],
    ['fileName', 1, '', '2.'],
  ])('episode label in %s mode', (mode, index, src, label) => {
    expect(episodeLabel(mode, index, src)).toBe(label)
  })

  it.each([
    [0, { width: 1280, height: 720 }, { width: 400, height: 225 }],
    [300, { width: 1280, height: 720 }, { width: 300, height: 169 }],
  ])('a frame for cover width %i scales to %o', (coverWidth, frame, size) => {
    expect(frameScaledSize(coverWidth, frame)).toEqual(size)
  })

  it('copies the record keys a resource carries and nothing else', () => {
    const record = recordFromResource({ id: 'r1', title: 'T', stars: 3, issuingDate: null, performers: [], extra: 1 })
    expect(record).toEqual({ ...newResourceRecord(), id: 'r1', title: 'T', stars: 3 })
  })

  it('keeps tag ids per class and joins them class by class', () => {
    const classes = [{ id: 'b' }, { id: 'a' }]
    const lists = tagIdsByClass(
      [
        { id: '1', tagClass_id: 'a' },
        { id: '2', tagClass_id: 'b' },
        { id: '3', tagClass_id: 'a' },
        { id: '4', tagClass_id: 'gone' },
      ],
      classes,
    )
    expect(lists).toEqual({ a: ['1', '3'], b: ['2'] })
    expect(allTagIds(lists, classes)).toEqual(['2', '1', '3'])
  })

  it.each([
    // checked lists of the shown classes, the resource's tags, what is sent
    ['unchanged, with a tag of a hidden class', { a: ['1'] }, [['1', 'a'], ['9', 'off']], ['1', '9']],
    ['a shown tag unchecked, the hidden one kept', { a: [] }, [['1', 'a'], ['9', 'off']], ['9']],
    ['a shown tag added', { a: ['1', '2'] }, [['1', 'a']], ['1', '2']],
    ['no hidden tags', { a: ['2'] }, [['1', 'a']], ['2']],
  ])('tag dialog: %s', (_, lists, tags, sent) => {
    const resourceTags = tags.map(([id, tagClass_id]) => ({ id, tagClass_id }))
    expect(tagIdsKeepingHidden(lists, [{ id: 'a' }], resourceTags)).toEqual(sent)
  })

  it.each([
    [{ bust: '90', waist: '60', hip: '88' }, '胸围: 90 / 腰围: 60 / 臀围: 88'],
    [{ bust: '', waist: '60' }, '腰围: 60'],
    [{}, ''],
  ])('measurements %o', (p, line) => {
    expect(measurementsLine(p)).toBe(line)
  })
})

describe('size choice stored with a cut cover', () => {
  it.each([
    ['the chosen size is the picture\'s', 2, { width: 300, height: 420 }, { width: 300, height: 420 }, 2],
    ['another size chosen after the cut', 2, { width: 300, height: 420 }, { width: 300, height: 225 }, -1],
    ['already automatic', -1, { width: 300, height: 225 }, { width: 300, height: 225 }, -1],
  ])('%s', (_, mode, chosen, picture, stored) => {
    expect(storedCoverMode(mode, chosen, picture)).toBe(stored)
  })
})

describe('age rule', () => {
  it.each([
    ['1990-06-15', '2020-05-01', 29],
    ['1990-06-15', '2020-07-01', 30],
    ['2000-01-01', '1990-01-01', 10],
    ['', '2020-01-01', null],
    ['not a date', '2020-01-01', null],
  ])('born %s, at %s: %s', (birthday, at, age) => {
    expect(ageInYears(birthday, at)).toBe(age)
  })
})
