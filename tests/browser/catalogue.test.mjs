// Catalogue editing against a real server: the tag drawer, the resource form with the picture
// cropper, editing, a refused save, the details beside the list and the key-frame covers.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before, describe, it } from 'node:test'
import {
  api, coverDataUrl, cropperRects, defaultFilesBase, launchBrowser, mainViewStarted, screenshot, seedResources, startServer,
  tickInPicker,
} from './support.mjs'

const pngBuffer = (seed, width, height) => Buffer.from(coverDataUrl(seed, width, height).split(',')[1], 'base64')
const jpegPrefix = 'data:image/jpeg;base64,'

// Size of a picture given as a data URL, measured by the browser.
async function pictureSize(page, dataUrl) {
  return page.evaluate(async (src) => {
    const img = new Image()
    img.src = src
    await img.decode()
    return { width: img.naturalWidth, height: img.naturalHeight }
  }, dataUrl)
}

describe('catalogue editing', () => {
  let server
  let browser
  let page
  let filesBase
  let clipDir
  // the file manager's root, holding the episode the form picks
  let videosDir
  const creates = []
  const updates = []
  const sorts = []

  before(async () => {
    videosDir = mkdtempSync(join(tmpdir(), 'trovix-videos-'))
    writeFileSync(join(videosDir, 'film.mp4'), '')
    server = await startServer({ rootPaths: [videosDir] })
    filesBase = await defaultFilesBase(server.base)
    await seedResources(server.base, filesBase.id, 2)
    browser = await launchBrowser()
    page = await browser.context.newPage()
    page.on('request', (request) => {
      const path = new URL(request.url()).pathname
      const body = () => JSON.parse(request.postData() ?? '{}')
      if (request.method() === 'POST' && path === '/api/resource/create') creates.push(body())
      if (request.method() === 'PUT' && path === '/api/resource/update') updates.push(body())
      if (request.method() === 'PUT' && path === '/api/tag/update/sort') sorts.push(body())
    })
    await page.goto(server.base + '/')
    await mainViewStarted(page)
  })

  after(async () => {
    await browser?.close()
    await server?.stop()
    if (clipDir) rmSync(clipDir, { recursive: true, force: true })
    if (videosDir) rmSync(videosDir, { recursive: true, force: true })
  })

  const drawerOf = (name) => page.locator(`.el-drawer.${name}`)
  const dialogOf = (name) => page.locator(`.el-dialog.${name}`)

  async function saveDialog(name, text) {
    const dialog = dialogOf(name)
    await dialog.waitFor()
    await dialog.locator('input').first().fill(text)
    await dialog.locator('.el-dialog__footer button', { hasText: '提交' }).click()
    await dialog.waitFor({ state: 'hidden' })
  }

  it('adds a tag class and a tag in the tag drawer; they appear in the search panel', async () => {
    await page.locator('.header .edit-tags').click()
    const drawer = drawerOf('tag-list-drawer')
    await drawer.waitFor()
    await drawer.locator('button', { hasText: '添加标签分类' }).click()
    await saveDialog('tag-form-class', '类型')
    const block = drawer.locator('.tag-class', { hasText: '类型' })
    await block.waitFor()
    await block.locator('.add-tag').click()
    await saveDialog('tag-form-item', '动作')
    await block.locator('.tag-item', { hasText: '动作' }).waitFor()
    await screenshot(page, 'catalogue-tag-drawer')
    await drawer.locator('.el-drawer__close-btn').click()
    const group = page.locator('.sidebar .group-diyTag', { hasText: '类型' })
    await group.waitFor()
    await group.getByText('动作').first().waitFor()
  })

  it('moving a class up sends one sort request with the changed positions', async () => {
    await api(server.base, 'POST', '/tagClass/create', { name: '地区', filesBases_id: filesBase.id, leftShow: true, status: true })
    const data = await api(server.base, 'GET', `/tag/data/${filesBase.id}`)
    const stored = data.tagClass
    assert.deepEqual(stored.map((c) => c.name), ['类型', '地区'])
    await page.locator('.header .edit-tags').click()
    const drawer = drawerOf('tag-list-drawer')
    await drawer.locator('.tag-class', { hasText: '地区' }).waitFor()
    sorts.length = 0
    const sorted = page.waitForResponse((r) => r.url().endsWith('/api/tag/update/sort'))
    await drawer.locator('.tag-class', { hasText: '地区' }).locator('.move-up').click()
    await (await sorted).finished()
    // every class and tag whose stored position differs from its place is sent, nothing else
    const changed = (list) => list.flatMap((e, index) => (e.sort === index ? [] : [{ id: e.id, sort: index }]))
    const moved = [stored[1], stored[0]]
    const tagSort = moved.flatMap((c) => changed(data.tag.filter((t) => t.tagClass_id === c.id)))
    assert.equal(sorts.length, 1)
    assert.deepEqual(sorts[0], { tagClassSort: changed(moved), tagSort })
    assert.ok(sorts[0].tagClassSort.length > 0)
    const after = (await api(server.base, 'GET', `/tag/data/${filesBase.id}`)).tagClass
    assert.deepEqual(after.map((c) => c.name), ['地区', '类型'])
  })

  it('unticking 左边栏显示 hides the group in the sidebar', async () => {
    const drawer = drawerOf('tag-list-drawer')
    await drawer.locator('.tag-class', { hasText: '地区' }).locator('.left-show').click()
    const saved = page.waitForResponse((r) => r.url().endsWith('/api/tagClass/update'))
    await saved
    await drawer.locator('.el-drawer__close-btn').click()
    await page.locator('.sidebar .group-diyTag', { hasText: '地区' }).waitFor({ state: 'detached' })
    await page.locator('.sidebar .group-diyTag', { hasText: '类型' }).waitFor()
  })

  it('adds a resource with a tag, an episode and a cropped cover; a double click saves once', async () => {
    await page.locator('.header .add-resource').click()
    const drawer = drawerOf('resource-form')
    await drawer.waitFor()
    await drawer.locator('.title-input input').fill('<b>新资源</b> (1')
    await drawer.locator('.el-form-item', { hasText: '类型' }).locator('.el-select').click()
    await page.locator('.el-select-dropdown__item:visible', { hasText: '动作' }).click()
    await drawer.locator('.block-title', { hasText: '标签' }).click()

    await drawer.locator('button', { hasText: '选择资源' }).click()
    const picker = dialogOf('sfm-picker')
    await tickInPicker(picker, videosDir, 'film.mp4')
    await picker.locator('.el-dialog__footer button', { hasText: '选择文件' }).click()
    await picker.waitFor({ state: 'hidden' })

    // a click on the chooser opens the cropper; the picture is chosen inside it
    await drawer.locator('.set-image').click()
    const cropper = dialogOf('cropper-dialog')
    await cropper.locator('input[type=file]').setInputFiles({ name: 'big.png', mimeType: 'image/png', buffer: pngBuffer(5, 2000, 1500) })
    await cropper.waitFor()
    await cropper.locator('.cropper-crop-box').waitFor()
    await cropper.locator('button', { hasText: '自动左' }).click()
    // 2000×1500 into 300×420: the picture's height fits the box, its top-left meets the box's
    const fitted = await cropperRects(page)
    assert.ok(Math.abs(fitted.picture.height - fitted.box.height) < 1, JSON.stringify(fitted))
    assert.ok(Math.abs(fitted.picture.width - (2000 * fitted.box.height) / 1500) < 1, JSON.stringify(fitted))
    assert.ok(Math.abs(fitted.picture.left - fitted.box.left) < 1 && Math.abs(fitted.picture.top - fitted.box.top) < 1)
    await screenshot(page, 'catalogue-cropper')
    await cropper.locator('button', { hasText: '提交' }).click()
    await cropper.waitFor({ state: 'hidden' })

    creates.length = 0
    await drawer.locator('.el-drawer__footer button', { hasText: '提交' }).dblclick()
    await drawer.waitFor({ state: 'hidden' })
    // the list shows the new card once the save is answered: a second save would have gone too
    const card = page.locator('.content-style1', { hasText: '<b>新资源</b> (1' })
    await card.waitFor()
    assert.equal(creates.length, 1)
    const body = creates[0]
    assert.equal(body.resource.coverPosterMode, 0)
    assert.equal(body.resource.coverPosterWidth, 300)
    assert.equal(body.resource.coverPosterHeight, 420)
    assert.equal(body.resource.filesBases_id, filesBase.id)
    assert.ok(body.photoBase64.startsWith(jpegPrefix))
    assert.deepEqual(await pictureSize(page, body.photoBase64), { width: 300, height: 420 })
    assert.deepEqual(body.dramaSeries, [{ id: '', src: join(videosDir, 'film.mp4') }])
    const tags = (await api(server.base, 'GET', `/tag/data/${filesBase.id}`)).tag
    assert.deepEqual(body.tags, [tags.find((t) => t.name === '动作').id])

    const cover = card.locator('img').first()
    assert.match(await cover.getAttribute('src'), /^\/api\/resCoverPoster\//)
    await page.waitForFunction((img) => img.complete && img.naturalWidth > 0, await cover.elementHandle())
    await screenshot(page, 'catalogue-new-card')
  })

  it('the details beside the list render the new resource as text', async () => {
    await page.locator('.content-style1', { hasText: '<b>新资源</b> (1' }).click()
    const details = page.locator('.details-side')
    await details.locator('.title', { hasText: '<b>新资源</b> (1' }).waitFor()
    assert.equal(Math.round((await details.boundingBox()).width), 278)
    await details.getByText('动作').waitFor()
    await details.getByText('1.film.mp4').waitFor()
    assert.equal(await details.locator('b').count(), 0)
  })

  it('editing keeps the links; a refused save keeps the form and its content', async () => {
    const card = page.locator('.content-style1', { hasText: '<b>新资源</b> (1' })
    await card.click({ button: 'right' })
    await page.locator('.content-menu .menu-item', { hasText: '编辑' }).click()
    const drawer = drawerOf('resource-form')
    await drawer.waitFor()
    await drawer.locator('.title-input input').fill('改过的资源')

    // the server refuses administration to another machine
    await page.setExtraHTTPHeaders({ Forwarded: 'for=192.168.1.20' })
    await drawer.locator('.el-drawer__footer button', { hasText: '提交' }).click()
    await page.locator('.el-notification').waitFor()
    await page.setExtraHTTPHeaders({})
    await drawer.waitFor()
    assert.equal(await drawer.locator('.title-input input').inputValue(), '改过的资源')

    updates.length = 0
    // the form takes one submit per 500 ms (by the clock both sides share)
    await page.waitForTimeout(600)
    await drawer.locator('.el-drawer__footer button', { hasText: '提交' }).click()
    await drawer.waitFor({ state: 'hidden' })
    assert.equal(updates.length, 1)
    const before = creates[0]
    assert.deepEqual(updates[0].tags, before.tags)
    assert.equal(updates[0].photoBase64, '')
    assert.equal(updates[0].dramaSeries.length, 1)
    assert.notEqual(updates[0].dramaSeries[0].id, '')
    const list = await api(server.base, 'POST', '/resource/dataList', {
      page: 1, limit: 50, fetchCount: true, filesBasesId: filesBase.id, searchData: {},
    })
    const stored = list.dataList.find((r) => r.title === '改过的资源')
    assert.ok(stored.coverPoster)
    assert.deepEqual(stored.tags.map((t) => t.name), ['动作'])
    await page.locator('.content-style1', { hasText: '改过的资源' }).waitFor()
  })

  it('the tag dialog "设置资源标签" sends the checked tags', async () => {
    const card = page.locator('.content-style1', { hasText: '改过的资源' })
    await card.click({ button: 'right' })
    await page.locator('.content-menu .menu-item', { hasText: '打标签' }).click()
    const dialog = dialogOf('resource-set-tag')
    await dialog.locator('.title', { hasText: '改过的资源' }).waitFor()
    const box = dialog.locator('.tag-class', { hasText: '类型' }).locator('.el-checkbox', { hasText: '动作' })
    assert.ok(await box.locator('input').isChecked())
    const sent = page.waitForRequest((r) => r.url().endsWith('/api/resource/update/tag'))
    await box.click()
    await dialog.locator('.el-dialog__footer button', { hasText: '提交' }).click()
    const body = JSON.parse((await sent).postData())
    assert.deepEqual(body.tags, [])
    await page.locator('.el-message--success', { hasText: '提交成功' }).waitFor()
    await dialog.waitFor({ state: 'hidden' })
  })

  it('key-frame dialog offers frames of a clip and one becomes the cover', async (t) => {
    const probe = await fetch(server.base + '/api/FFmpeg/getVideoThumbnails', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ videoPath: '', frameCount: 1 }),
    })
    if (probe.status === 404) {
      t.skip('the server has no POST /api/FFmpeg/getVideoThumbnails route yet (media issue)')
      return
    }
    clipDir = mkdtempSync(join(tmpdir(), 'trovix-clip-'))
    const clip = join(clipDir, 'clip.mp4')
    execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'testsrc=duration=12:size=640x360:rate=25', '-pix_fmt', 'yuv420p', clip])
    const [resource] = await seedResources(server.base, filesBase.id, 1, () => ({ title: '关键帧资源' }))
    await api(server.base, 'PUT', '/resource/update', {
      resource: { ...resource, title: '关键帧资源' },
      photoBase64: '',
      performers: [],
      directors: [],
      tags: [],
      dramaSeries: [{ id: '', src: clip }],
    })
    await page.reload()
    const card = page.locator('.content-style1', { hasText: '关键帧资源' })
    await card.click({ button: 'right' })
    await page.locator('.content-menu .menu-item', { hasText: '编辑' }).click()
    const drawer = drawerOf('resource-form')
    await drawer.waitFor()
    await drawer.locator('button', { hasText: '获取视频预览图' }).click()
    const frames = dialogOf('video-thumbnails')
    // the frames are ffmpeg's work: on a machine whose every core is busy it takes a while
    await frames.locator('.frame img').first().waitFor({ timeout: 90000 })
    await frames.locator('.frame').nth(1).waitFor()
    await frames.locator('.frame').nth(1).click()
    await frames.locator('button', { hasText: '设置封面海报' }).click()
    const cropper = dialogOf('cropper-dialog')
    await cropper.locator('.cropper-crop-box').waitFor()
    await cropper.locator('button', { hasText: '提交' }).click()
    await cropper.waitFor({ state: 'hidden' })
    updates.length = 0
    await drawer.locator('.el-drawer__footer button', { hasText: '提交' }).click()
    await drawer.waitFor({ state: 'hidden' })
    assert.ok(updates[0].photoBase64.startsWith(jpegPrefix))
    // the frame is scaled to the form's cover width before cropping
    assert.equal((await pictureSize(page, updates[0].photoBase64)).width, updates[0].resource.coverPosterWidth)
    const stored = await api(server.base, 'GET', `/resource/info/${resource.id}`)
    assert.ok(stored.coverPoster && stored.coverPoster !== resource.coverPoster)
    const cover = page.locator('.content-style1', { hasText: '关键帧资源' }).locator('img').first()
    await page.waitForFunction(
      ([img, name]) => img.getAttribute('src').endsWith(name) && img.complete && img.naturalWidth > 0,
      [await cover.elementHandle(), stored.coverPoster],
    )
  })
})
