// The comic reader and the picture-set page against the server's episode-folder image browser.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, readdirSync, renameSync, rmSync } from 'node:fs'
import { join } from 'node:path'
import { after, before, describe, it } from 'node:test'
import { defaultFilesBase, holdRequests, launchBrowser, pageSettled, screenshot, startServer, waitForCount } from './support.mjs'
import { createResource, isEnvelopeAnswer, makePictures, mediaFolder, routeAnswers } from './media.mjs'
import { allTilesShown, refusePictures, triesByNumber } from './busy-pictures.mjs'

// `count` JPEG pictures 0001.jpg, 0002.jpg, ... of three shapes in turn (tall, square, wide).
function makeShapedPictures(parent, name, count) {
  const folder = join(parent, name)
  mkdirSync(folder)
  const shapes = ['60x120', '80x80', '120x60']
  shapes.forEach((size, shape) => {
    execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', `testsrc=size=${size}:rate=1`,
      '-frames:v', String(Math.ceil((count - shape) / shapes.length)), join(folder, `${shape}-%04d.jpg`)])
  })
  for (const file of readdirSync(folder)) {
    const [shape, frame] = file.split(/[-.]/).map(Number)
    renameSync(join(folder, file), join(folder, `${String((frame - 1) * shapes.length + shape + 1).padStart(4, '0')}.jpg`))
  }
  return folder
}

// Watches the picture-set page's tiles from now on, every frame: a tile whose picture shows
// must not lie over another shown one, nor move once it has shown (its place within the list).
const watchTiles = () => {
  window.__tileFaults = []
  const firstPlace = new Map()
  const look = () => {
    const scroller = document.querySelector('.scroller')
    const origin = scroller?.getBoundingClientRect()
    const shown = [...document.querySelectorAll('img.tile')]
      .filter((img) => img.complete && img.naturalWidth > 0 && getComputedStyle(img).visibility === 'visible')
      .map((img) => {
        const r = img.getBoundingClientRect()
        const top = r.top - origin.top + scroller.scrollTop
        return { img, name: img.src, left: r.left - origin.left, top, right: r.right - origin.left, bottom: top + r.height }
      })
    for (const tile of shown) {
      const first = firstPlace.get(tile.img) ?? firstPlace.set(tile.img, tile).get(tile.img)
      if (Math.abs(first.left - tile.left) > 1 || Math.abs(first.top - tile.top) > 1) {
        window.__tileFaults.push(`moved after it showed: ${tile.name}`)
      }
    }
    for (const [i, a] of shown.entries()) {
      for (const b of shown.slice(i + 1)) {
        if (Math.min(a.right, b.right) - Math.max(a.left, b.left) > 1 && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 1) {
          window.__tileFaults.push(`${a.name} over ${b.name}`)
        }
      }
    }
    window.__tileFaults.splice(20)
    requestAnimationFrame(look)
  }
  requestAnimationFrame(look)
}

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
  let shapedAtlas
  let imageRoute = false

  before(async () => {
    server = await startServer()
    const filesBase = await defaultFilesBase(server.base)
    folder = mediaFolder()
    comic = await createResource(server.base, filesBase.id, '漫画测试', 'comic', [makePictures(folder, 'comic', 3, 200)])
    atlas = await createResource(server.base, filesBase.id, '图集测试', 'atlas', [makePictures(folder, 'atlas', 250)])
    bigAtlas = await createResource(server.base, filesBase.id, '千图测试', 'atlas', [makePictures(folder, 'big', 1000, 32)])
    busyAtlas = await createResource(server.base, filesBase.id, '忙碌图集', 'atlas', [makePictures(folder, 'busy', 12, 300)])
    shapedAtlas = await createResource(server.base, filesBase.id, '形状图集', 'atlas', [makeShapedPictures(folder, 'shaped', 120)])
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

  it('shows each picture of a set of 120 only at its place, in the order of the set, while they come in any order', async (t) => {
    if (!imageRoute) return t.skip(missing)
    // The third row's pictures (13 to 18) come last: until they have, the pictures before them
    // show and every later one waits with its place empty.
    const late = new Set(['0013', '0014', '0015', '0016', '0017', '0018'].map((n) => Buffer.from(`${n}.jpg`).toString('base64')))
    let release
    const held = new Promise((r) => (release = r))
    const isLate = (url) => late.has(decodeURIComponent(new URL(url).pathname.split('/').pop()))
    await page.route('**/api/files/image/**', async (route) => {
      if (isLate(route.request().url())) await held
      await route.continue().catch(() => {})
    })
    try {
      await openFromMainView(shapedAtlas)
      await page.getByText('Total: 120').waitFor()
      await page.evaluate(watchTiles)
      const state = () =>
        page.evaluate(() =>
          [...document.querySelectorAll('img.tile')].map((img) => ({
            loaded: img.complete && img.naturalWidth > 0,
            visible: getComputedStyle(img).visibility === 'visible',
          })),
        )
      // every picture but the late ones has come
      await page.waitForFunction(
        () => {
          const tiles = [...document.querySelectorAll('img.tile')]
          return tiles.length === 60 && tiles.filter((img) => img.complete && img.naturalWidth > 0).length === 54
        },
        null,
        { polling: 100, timeout: 60000 },
      )
      await pageSettled(page)
      const waiting = await state()
      assert.deepEqual(waiting.map((tile) => tile.visible && tile.loaded), waiting.map((_, i) => i < 12), 'shown: the pictures before the late ones')
      await screenshot(page, 'play-atlas-waiting')
    } finally {
      release()
      await page.unroute('**/api/files/image/**')
    }
    await page.waitForFunction(
      () => [...document.querySelectorAll('img.tile')].every((img) => img.complete && img.naturalWidth > 0 && getComputedStyle(img).visibility === 'visible'),
      null,
      { polling: 100, timeout: 60000 },
    )
    await pageSettled(page)
    assert.deepEqual(await page.evaluate(() => window.__tileFaults), [])
    await screenshot(page, 'play-atlas-shapes')
  })

  it('asks again for thumbnails answered 503 after their Retry-After until they arrive', async (t) => {
    if (!imageRoute) return t.skip(missing)
    // the first two tries of every tile are refused
    const refusals = await refusePictures(page, 2)
    try {
      await openFromMainView(busyAtlas)
      await page.getByText('Total: 12').waitFor()
      await allTilesShown(page, 12)
    } finally {
      await refusals.stop()
    }
    // each tile: its first load, then one further try per 503
    assert.deepEqual(triesByNumber(refusals.asked, 2), [12, 12, 12])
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
