import { describe, expect, it } from 'vitest'
import { elapsedText, importResultText, importRows, runImportRows } from './importRun'

describe('runImportRows', () => {
  it.each([
    // failing paths, stop after n answers, wanted sent / failed / stopped
    [[], Infinity, 5, 0, false],
    [['c'], Infinity, 5, 1, false],
    [['a', 'e'], Infinity, 5, 2, false],
    [[], 2, 2, 0, true],
    [['b'], 2, 2, 1, true],
    [[], 0, 0, 0, true],
  ])('failing %j, stop after %s', async (failing, stopAfter, sent, failed, stopped) => {
    const rows = importRows(['a', 'b', 'c', 'd', 'e'])
    const order: string[] = []
    let inFlight = 0
    const result = await runImportRows(
      rows,
      async (row) => {
        inFlight++
        expect(inFlight).toBe(1)
        order.push(row.path)
        await new Promise((r) => setTimeout(r, 1))
        inFlight--
        return failing.includes(row.path) ? { status: false, msg: '文件不存在' } : { status: true, msg: '' }
      },
      () => order.length >= stopAfter,
    )
    expect(result).toEqual({ sent, failed, stopped })
    expect(order).toEqual(['a', 'b', 'c', 'd', 'e'].slice(0, sent))
    expect(rows.filter((r) => r.status).length).toBe(sent)
    expect(rows.filter((r) => r.msg === '文件不存在').map((r) => r.path)).toEqual(failing.filter((p) => order.includes(p)))
  })
})

describe('texts', () => {
  it.each([
    [0, '导入成功'],
    [1, '导入完成，1 条导入失败'],
    [3, '导入完成，3 条导入失败'],
  ])('%i failed gives %s', (failed, wanted) => {
    expect(importResultText(failed)).toBe(wanted)
  })
  it.each([
    [0, '0:00'],
    [5_400, '0:05'],
    [65_000, '1:05'],
    [3_600_000, '60:00'],
  ])('%i ms reads %s', (ms, wanted) => {
    expect(elapsedText(ms)).toBe(wanted)
  })
})
