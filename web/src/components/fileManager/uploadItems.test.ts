import { describe, expect, it, vi } from 'vitest'
import { addUploadItem, batchesOf, folderFilePath, progressColor, refusedCount, runBatches, singleFilePath, type UploadItem } from './uploadItems'

describe('upload item paths', () => {
  it.each([
    [() => singleFilePath('a.jpg'), '/a.jpg'],
    [() => folderFilePath('photos', ['2024'], 'a.jpg'), 'photos/2024/a.jpg'],
    [() => folderFilePath('photos', [], 'b.jpg'), 'photos/b.jpg'],
    [() => folderFilePath('p', ['x', 'y'], 'c'), 'p/x/y/c'],
  ])('%#: %s', (make, path) => {
    expect(make()).toBe(path)
  })

  it('lists a path once', () => {
    vi.spyOn(console, 'log').mockImplementation(() => {})
    const items: UploadItem[] = []
    let id = 0
    const file = new File(['x'], 'a.jpg')
    expect(addUploadItem(items, file, '/a.jpg', () => ++id)).toBe(true)
    expect(addUploadItem(items, file, '/a.jpg', () => ++id)).toBe(false)
    expect(addUploadItem(items, file, 'photos/a.jpg', () => ++id)).toBe(true)
    expect(items.map((i) => [i.id, i.path, i.status, i.progress])).toEqual([
      [1, '/a.jpg', 'pending', 0],
      [2, 'photos/a.jpg', 'pending', 0],
    ])
    expect(console.log).toHaveBeenCalledWith('文件路径已存在:', '/a.jpg')
  })

  it.each([
    [0, '#409EFF'],
    [99, '#409EFF'],
    [100, '#67C23A'],
  ])('progress %i is drawn in %s', (progress, color) => {
    expect(progressColor(progress)).toBe(color)
  })
})

describe('upload batches', () => {
  it.each([
    [7, [3, 3, 1]],
    [3, [3]],
    [4, [3, 1]],
    [0, []],
  ])('%i items run as %j', (count, sizes) => {
    expect(batchesOf(Array.from({ length: count }, (_, i) => i)).map((b) => b.length)).toEqual(sizes)
  })

  it('starts a batch only once the previous one has finished, three at most at once', async () => {
    let running = 0
    let most = 0
    const started: number[] = []
    await runBatches([1, 2, 3, 4, 5, 6, 7], async (n) => {
      started.push(n)
      running++
      most = Math.max(most, running)
      await new Promise((r) => setTimeout(r, n === 1 ? 20 : 1))
      // the slow first item holds back the whole second batch
      if (n === 1) expect(started).toEqual([1, 2, 3])
      running--
    })
    expect(most).toBe(3)
    expect(started).toEqual([1, 2, 3, 4, 5, 6, 7])
  })

  it('ends the run at a failed transfer: later batches do not start', async () => {
    const started: number[] = []
    const run = runBatches([1, 2, 3, 4, 5], async (n) => {
      started.push(n)
      if (n === 2) throw new Error('上传失败')
    })
    await expect(run).rejects.toThrow('上传失败')
    expect(started).toEqual([1, 2, 3])
  })

  it('counts the items the server refused', () => {
    const item = (status: UploadItem['status']) => ({ status }) as UploadItem
    expect(refusedCount([item('success'), item('error'), item('error')])).toBe(2)
    expect(refusedCount([item('success')])).toBe(0)
  })
})
