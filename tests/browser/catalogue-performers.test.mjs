// The performers view against a real server: add with a cropped photo, delete to the recycle
// bin, restore from "演员回收站", and the search field.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { api, coverDataUrl, cropperRects, defaultFilesBase, launchBrowser, screenshot, startServer } from './support.mjs'

const pngBuffer = (seed, width, height) => Buffer.from(coverDataUrl(seed, width, height).split(',')[1], 'base64')

describe('performers view', () => {
  let server
  let browser
  let page
  let performerBase
  const creates = []
  const lists = []

  before(async () => {
    server = await startServer()
    const filesBase = await defaultFilesBase(server.base)
    const info = await api(server.base, 'GET', `/filesBases/info/${filesBase.id}`)
    performerBase = info.filesRelatedPerformerBases.find((r) => r.main).performerBases_id
    for (const name of ['Anna', 'Berta']) {
      await api(server.base, 'POST', '/performer/create', {
        performer: { performerBases_id: performerBase, name, careerPerformer: true, status: true },
        photoBase64: '',
      })
    }
    browser = await launchBrowser()
    page = await browser.context.newPage()
    page.on('request', (request) => {
      const url = new URL(request.url())
      if (request.method() === 'POST' && url.pathname === '/api/performer/create') creates.push(JSON.parse(request.postData()))
      if (url.pathname.startsWith('/api/performer/dataList/')) lists.push(url)
    })
    await page.goto(server.base + '/')
    await page.locator('.el-pagination__total').waitFor()
  })

  after(async () => {
    await browser?.close()
    await server?.stop()
  })

  const total = () => page.locator('.performer-data-list .el-pagination__total')
  const tile = (name) => page.locator('.performer-data-list .tile', { hasText: name })

  it('opens from the header for the main performer base', async () => {
    await page.locator('.header .el-button:has(svg)').nth(3).click()
    await page.waitForURL(`${server.base}/performer/${performerBase}`)
    await total().filter({ hasText: '共 2 条' }).waitFor()
    await page.locator('.performer-info .name', { hasText: 'Berta' }).waitFor()
  })

  it('adds a performer with a photo cut to 270×320', async () => {
    await page.locator('.add-performer').click()
    const drawer = page.locator('.el-drawer.performer-form')
    await drawer.waitFor()
    await drawer.getByText('点击或拖拽上传图片').waitFor()
    await drawer.locator('.name-input input').fill('Carla <i>')
    // a click on the chooser opens the cropper; the picture is chosen inside it
    await drawer.locator('.set-image').click()
    const cropper = page.locator('.el-dialog.cropper-dialog')
    await cropper.locator('input[type=file]').setInputFiles({ name: 'p.png', mimeType: 'image/png', buffer: pngBuffer(9, 120, 90) })
    await cropper.locator('.cropper-crop-box').waitFor()
    // a picture smaller than the box grows until it covers the box; the box meets its top-right
    await cropper.locator('button', { hasText: '自动右' }).click()
    const fitted = await cropperRects(page)
    assert.ok(Math.abs(fitted.box.width - 270) < 1 && Math.abs(fitted.box.height - 320) < 1, JSON.stringify(fitted))
    assert.ok(Math.abs(fitted.picture.height - 320) < 1 && fitted.picture.width >= 270, JSON.stringify(fitted))
    assert.ok(Math.abs(fitted.picture.right - fitted.box.right) < 1 && Math.abs(fitted.picture.top - fitted.box.top) < 1)
    await cropper.locator('button', { hasText: '提交' }).click()
    await cropper.waitFor({ state: 'hidden' })
    await drawer.locator('.el-drawer__footer button', { hasText: '提交' }).click()
    await drawer.waitFor({ state: 'hidden' })
    assert.equal(creates.length, 1)
    assert.equal(creates[0].performer.performerBases_id, performerBase)
    assert.ok(creates[0].photoBase64.startsWith('data:image/jpeg;base64,'))
    await total().filter({ hasText: '共 3 条' }).waitFor()
    const photo = tile('Carla <i>').locator('img')
    assert.match(await photo.getAttribute('src'), /^\/api\/performerFace\//)
    await page.waitForFunction((img) => img.complete && img.naturalWidth > 0, await photo.elementHandle())
    await screenshot(page, 'performers-added')
  })

  it('typing in the search field sends one request after the last key', async () => {
    lists.length = 0
    // The three keys in one task, so they fall within the debounce however loaded the machine
    // is (keys typed one by one may be further apart than that under load).
    await page.locator('.search-text input').evaluate((input) => {
      for (const typed of ['c', 'ca', 'car']) {
        input.value = typed
        input.dispatchEvent(new Event('input', { bubbles: true }))
      }
    })
    await total().filter({ hasText: '共 1 条' }).waitFor()
    assert.equal(lists.length, 1)
    assert.equal(lists[0].searchParams.get('search'), 'car')
    assert.match(lists[0].pathname, /\/true\/1\/75$/)
    await page.locator('.search-text input').fill('')
    await total().filter({ hasText: '共 3 条' }).waitFor()
  })

  it('deletes to the recycle bin and restores from "演员回收站"', async () => {
    await tile('Anna').hover()
    await tile('Anna').locator('.tools .el-button').nth(2).click()
    await page.locator('.el-message-box button', { hasText: 'OK' }).click()
    await total().filter({ hasText: '共 2 条' }).waitFor()
    await tile('Anna').waitFor({ state: 'detached' })

    await page.locator('.recycle-bin').click()
    const bin = page.locator('.el-dialog', { hasText: '演员回收站' })
    const row = bin.locator('.el-table__row', { hasText: 'Anna' })
    await row.waitFor()
    await screenshot(page, 'performers-recycle-bin')
    await row.locator('button', { hasText: '恢复' }).click()
    await page.locator('.el-message--success', { hasText: '恢复成功' }).waitFor()
    await bin.locator('.el-table__empty-text').waitFor()
    await total().filter({ hasText: '共 3 条' }).waitFor()
    await tile('Anna').waitFor()
  })
})
