// The phone comic reader's touch and thumbnail strip, the phone picture set after a refusal,
// and the phone list keeping its page while a player or reader is open.
import assert from 'node:assert/strict'
import { rmSync } from 'node:fs'
import { after, before, describe, it } from 'node:test'
import { defaultFilesBase, iPhoneAgent, launchBrowser, screenshot, seedResources, startServer } from './support.mjs'
import { createResource, makePictures, mediaFolder } from './media.mjs'
import { allTilesShown, refusePictures, triesByNumber } from './busy-pictures.mjs'

// One finger from `from` to `to` in `steps` moves, sent as real touch input.
async function swipe(session, from, to, steps) {
  const point = (i) => [{ x: from.x + ((to.x - from.x) * i) / steps, y: from.y + ((to.y - from.y) * i) / steps }]
  await session.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point(0) })
  for (let i = 1; i <= steps; i++) await session.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: point(i) })
  await session.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] })
}

// Records every text the page label shows from now on.
const recordLabels = () => {
  window.__labels = []
  const label = document.querySelector('.page-label')
  new MutationObserver(() => window.__labels.push(label.textContent.trim())).observe(label, {
    childList: true,
    characterData: true,
    subtree: true,
  })
}

describe('phone readers', () => {
  let server
  let browser
  let page
  let session
  let folder
  let comic
  let atlas

  before(async () => {
    server = await startServer()
    const filesBase = await defaultFilesBase(server.base)
    await seedResources(server.base, filesBase.id, 40)
    folder = mediaFolder()
    comic = await createResource(server.base, filesBase.id, '手机漫画', 'comic', [makePictures(folder, 'comic', 60, 64)])
    atlas = await createResource(server.base, filesBase.id, '手机图集', 'atlas', [makePictures(folder, 'atlas', 6, 64)])
    browser = await launchBrowser({ userAgent: iPhoneAgent })
    page = await browser.context.newPage()
    await page.setViewportSize({ width: 390, height: 844 })
    session = await browser.context.newCDPSession(page)
    await session.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 })
  })

  after(async () => {
    await browser?.close()
    await server?.stop()
    if (folder) rmSync(folder, { recursive: true, force: true })
  })

  // opens a resource from the phone list, looking on its other page when it is not on the first
  async function openOnPhone(resource, route) {
    await page.goto(server.base + '/')
    await page.waitForURL(server.base + '/mobile')
    const pager = page.locator('.page-text')
    await pager.filter({ hasText: /^1 \/ 2$/ }).waitFor()
    const tile = page.locator('.content-style1', { hasText: resource.title })
    if (!(await tile.count())) {
      await page.getByRole('button', { name: '下一页' }).click()
      await pager.filter({ hasText: /^2 \/ 2$/ }).waitFor()
    }
    await tile.click()
    await page.waitForURL(new RegExp(`/play/${route}/${resource.id}/`))
  }

  async function openComic() {
    await openOnPhone(comic, 'comicMobile')
    await page.locator('.page-label').filter({ hasText: '第 1 页 / 共 60 页' }).waitFor()
  }

  it('turns one page per swipe, however long the swipe', async () => {
    await openComic()
    await page.evaluate(recordLabels)
    const area = await page.locator('.touch-area').boundingBox()
    const y = area.y + area.height / 2
    // 270 px leftwards in 9 moves of 30 px
    await swipe(session, { x: area.x + 340, y }, { x: area.x + 70, y }, 9)
    await page.waitForFunction(() => window.__labels.length > 0)
    assert.deepEqual(await page.evaluate(() => window.__labels), ['第 2 页 / 共 60 页'])
    // and rightwards one page back
    await swipe(session, { x: area.x + 70, y }, { x: area.x + 340, y }, 9)
    await page.waitForFunction(() => window.__labels.length > 1)
    assert.deepEqual(await page.evaluate(() => window.__labels), ['第 2 页 / 共 60 页', '第 1 页 / 共 60 页'])
  })

  it('keeps the current thumbnail in the middle of the strip', async () => {
    await openComic()
    await page.getByRole('button', { name: '显示缩略图' }).click()
    const next = page.getByRole('button', { name: '下一页' })
    for (let i = 2; i <= 40; i++) await next.click()
    await page.locator('.page-label').filter({ hasText: '第 40 页 / 共 60 页' }).waitFor()
    // the smooth scroll ends with the marked thumbnail's middle on the strip's middle
    await page.waitForFunction(() => {
      const strip = document.querySelector('.strip').getBoundingClientRect()
      const thumb = document.querySelector('.thumb.current').getBoundingClientRect()
      return Math.abs(thumb.left + thumb.width / 2 - (strip.left + strip.width / 2)) <= 2
    }, null, { timeout: 5000 })
    await screenshot(page, 'phone-comic-strip')
  })

  it('asks again for a picture answered 503 after its Retry-After', async () => {
    const refusals = await refusePictures(page, 1)
    try {
      await openOnPhone(atlas, 'atlasMobile')
      await page.getByText('Total: 6').waitFor()
      await allTilesShown(page, 6)
    } finally {
      await refusals.stop()
    }
    assert.deepEqual(triesByNumber(refusals.asked, 1), [6, 6])
    await screenshot(page, 'phone-atlas')
  })

  it('keeps the list page while a player is open', async () => {
    await page.goto(server.base + '/')
    await page.waitForURL(server.base + '/mobile')
    const pager = page.locator('.page-text')
    await pager.filter({ hasText: /^1 \/ 2$/ }).waitFor()
    const firstTitle = () => page.locator('.content-style1 .title').first().textContent()
    const pageOneTitle = (await firstTitle()).trim()
    await page.getByRole('button', { name: '下一页' }).click()
    await pager.filter({ hasText: /^2 \/ 2$/ }).waitFor()
    // the second page's cards have replaced the first page's
    await page.waitForFunction((t) => document.querySelector('.content-style1 .title').textContent.trim() !== t, pageOneTitle)
    const tile = page.locator('.content-style1').first()
    const title = (await firstTitle()).trim()
    await tile.click()
    await page.waitForURL(/\/play\/(movies|comic)Mobile\//)
    await page.goBack()
    await page.waitForURL(server.base + '/mobile')
    await pager.filter({ hasText: /^2 \/ 2$/ }).waitFor()
    await page.locator('.content-style1').first().filter({ hasText: title }).waitFor()
  })
})
