// The comic reader and the picture-set page against the server's episode-folder image browser.
import assert from 'node:assert/strict'
import { rmSync } from 'node:fs'
import { after, before, describe, it } from 'node:test'
import { defaultFilesBase, holdRequests, launchBrowser, screenshot, startServer, waitForCount } from './support.mjs'
import { createResource, isEnvelopeAnswer, makePictures, mediaFolder, routeAnswers } from './media.mjs'

const missing = 'route GET /api/files/list/image/:id is not on this server (branch media2 not merged)'

describe('readers', () => {
  let server
  let browser
  let page
  let folder
  let comic
  let atlas
  let bigAtlas
  let busyAtlas
  let imageRoute = false

  before(async () => {
    server = await startServer()
    const filesBase = await defaultFilesBase(server.base)
    folder = mediaFolder()
    comic = await createResource(server.base, filesBase.id, '漫画测试', 'comic', [makePictures(folder, 'comic', 3, 200)])
    atlas = await createResource(server.base, filesBase.id, '图集测试', 'atlas', [makePictures(folder, 'atlas', 250)])
    bigAtlas = await createResource(server.base, filesBase.id, '千图测试', 'atlas', [makePictures(folder, 'big', 1000, 32)])
    busyAtlas = await createResource(server.base, filesBase.id, '忙碌图集', 'atlas', [makePictures(folder, 'busy', 12, 300)])
    imageRoute = await routeAnswers(`${server.base}/api/files/list/image/${comic.dramaSeries[0].id}`, isEnvelopeAnswer)
    browser = await launchBrowser()
    page = await browser.context.newPage()
  })

  after(async () => {
    await browser?.close()
    await server?.stop()
    if (folder) rmSync(folder, { recursive: true, force: true })
  })

  // the server sends unknown page paths to "/", so the readers are opened from the main view
  async function openFromMainView(resource) {
    await page.goto(server.base + '/')
    await page.locator('.content-style1', { hasText: resource.title }).locator('.play-mark').click()
    await page.waitForURL(new RegExp(`/play/${resource.mode}/${resource.id}/`))
  }

  it('turns comic pages with the buttons and the arrow keys', async (t) => {
    if (!imageRoute) return t.skip(missing)
    await openFromMainView(comic)
    const label = page.locator('.page-label')
    await page.locator('.thumb').nth(2).waitFor()
    assert.equal((await label.textContent()).trim(), '第 1 页')
    assert.ok(await page.getByRole('button', { name: '上一页' }).isDisabled())
    await page.keyboard.press('ArrowLeft')
    assert.equal((await label.textContent()).trim(), '第 1 页')
    await page.keyboard.press('ArrowRight')
    await page.waitForFunction(() => document.querySelector('.page-label').textContent.trim() === '第 2 页')
    await page.keyboard.press('ArrowRight')
    await page.waitForFunction(() => document.querySelector('.page-label').textContent.trim() === '第 3 页')
    assert.ok(await page.getByRole('button', { name: '下一页' }).isDisabled())
    await screenshot(page, 'play-comic')
  })

  it('shows 60 of 250 pictures, then 20 more a batch', async (t) => {
    if (!imageRoute) return t.skip(missing)
    // Once the shown pictures have loaded the reader adds batches by itself until they overflow
    // its box; the pictures are held back meanwhile, so the batches seen are the first one and
    // the one the click asks for.
    const release = await holdRequests(page, '**/api/files/image/**')
    try {
      await openFromMainView(atlas)
      const more = page.getByRole('button', { name: 'Load More (190 remaining)' })
      await more.waitFor()
      await waitForCount(page.locator('img.tile'), 60)
      await page.getByText('Total: 250').waitFor()
      await more.click()
      await page.getByRole('button', { name: 'Load More (170 remaining)' }).waitFor()
      await waitForCount(page.locator('img.tile'), 80)
    } finally {
      await release()
    }
    await page.locator('img.tile').first().click()
    await page.locator('.el-image-viewer__wrapper').waitFor()
    await screenshot(page, 'play-atlas-viewer')
  })

  it('asks again for thumbnails answered 503 after their Retry-After until they arrive', async (t) => {
    if (!imageRoute) return t.skip(missing)
    // The server's answer while its decodes are busy, given to the first two tries of every tile.
    const asked = []
    await page.route('**/api/files/image/**', async (route) => {
      const url = new URL(route.request().url())
      const retry = Number(url.searchParams.get('retry') ?? 0)
      asked.push(retry)
      if (retry >= 2) return route.continue()
      await route.fulfill({
        status: 503,
        headers: { 'Retry-After': '1', 'Content-Type': 'application/json' },
        body: JSON.stringify({ error: 'busy' }),
      })
    })
    try {
      await openFromMainView(busyAtlas)
      await page.getByText('Total: 12').waitFor()
      await page.waitForFunction(
        () => {
          const tiles = [...document.querySelectorAll('img.tile')]
          return tiles.length === 12 && tiles.every((img) => img.complete && img.naturalWidth > 0)
        },
        null,
        { polling: 100, timeout: 60000 },
      )
    } finally {
      await page.unroute('**/api/files/image/**')
    }
    // each tile: its first load, then one further try per 503
    assert.deepEqual([0, 1, 2].map((n) => asked.filter((r) => r === n).length), [12, 12, 12])
  })

  it('keeps only the shown batch of 1,000 pictures in the page while scrolling', async (t) => {
    if (!imageRoute) return t.skip(missing)
    await openFromMainView(bigAtlas)
    await page.getByText('Total: 1000').waitFor()
    let tiles = 0
    const deadline = Date.now() + 180000
    while (tiles < 1000 && Date.now() < deadline) {
      // the next batch follows a scroll to the end; until the shown pictures have their height the
      // end is where the box already stands, so the scroll (and the wait) is repeated as they come
      await page.waitForFunction(
        (shown) => {
          const box = document.querySelector('.scroller')
          box.scrollTo({ top: box.scrollHeight })
          return document.querySelectorAll('img.tile').length > shown
        },
        tiles,
        { polling: 100, timeout: Math.max(deadline - Date.now(), 1) },
      )
      const state = await page.evaluate(() => ({
        tiles: document.querySelectorAll('img.tile').length,
        images: document.querySelectorAll('img').length,
        label: document.querySelector('.tool-row .el-button')?.textContent ?? '',
      }))
      const remaining = Number(/\((\d+) remaining\)/.exec(state.label)?.[1] ?? 0)
      assert.equal(state.tiles, 1000 - remaining, 'the page holds exactly the shown pictures')
      assert.ok(state.images < state.tiles + 10)
      tiles = state.tiles
    }
    assert.equal(tiles, 1000, 'scrolling reaches the end')
    const session = await page.context().newCDPSession(page)
    await session.send('HeapProfiler.collectGarbage')
    const { usedSize } = await session.send('Runtime.getHeapUsage')
    console.log(`# JS heap with all 1000 pictures shown: ${(usedSize / 1048576).toFixed(1)} MiB`)
  })
})
