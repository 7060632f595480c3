// Faults a new user met in the web client: readers under the player-dialog setting, tags of
// disabled classes, the import dialog's failed rows and overlapping runs, covers cut from video
// frames, and the header, settings and drawers at 390 pixels.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { copyFileSync, mkdirSync, rmSync, unlinkSync } from 'node:fs'
import { join } from 'node:path'
import { after, before, describe, it } from 'node:test'
import { api, defaultFilesBase, launchBrowser, pageSettled, screenshot, seedResources, setDisplayConfig, startServer } from './support.mjs'
import { createResource, makeClip, makePictures, mediaFolder } from './media.mjs'

const importUrl = '**/api/importData/scanDiskImportData'

describe('client faults', () => {
  let server
  let browser
  let page
  let filesBase
  let media

  before(async () => {
    media = mediaFolder()
    server = await startServer({ rootPaths: [media] })
    filesBase = await defaultFilesBase(server.base)
    await seedResources(server.base, filesBase.id, 3)
    browser = await launchBrowser()
    page = await browser.context.newPage()
  })

  after(async () => {
    await browser?.close()
    await server?.stop()
    if (media) rmSync(media, { recursive: true, force: true })
  })

  const dialogOf = (name) => page.locator(`.el-dialog.${name}`)

  async function openMainView() {
    await page.goto(server.base + '/')
    await page.locator('.el-pagination__total').waitFor()
  }

  async function editResource(title) {
    await page.locator('.content-style1', { hasText: title }).click({ button: 'right' })
    await page.locator('.content-menu .menu-item', { hasText: '编辑' }).click()
    const drawer = page.locator('.el-drawer.resource-form')
    await drawer.waitFor()
    return drawer
  }

  it('opens a comic in its reader while the player dialog is chosen', async () => {
    const comic = await createResource(server.base, filesBase.id, '弹窗模式漫画', 'comic', [makePictures(media, 'dialog-comic', 3)])
    await setDisplayConfig(server.base, filesBase.id, { openResModeMovies_SoftType: 'dialog' })
    try {
      await openMainView()
      await page.locator('.content-style1', { hasText: comic.title }).locator('.play-mark').click()
      await page.waitForURL(new RegExp(`/play/comic/${comic.id}/`))
      await page.locator('.page-label', { hasText: '第 1 页' }).waitFor()
    } finally {
      await setDisplayConfig(server.base, filesBase.id, {})
    }
  })

  it('keeps the tags of a disabled class when the tag dialog saves', async () => {
    // the create requests answer only true: the records are read back by name
    await api(server.base, 'POST', '/tagClass/create', { name: '可见类', filesBases_id: filesBase.id, leftShow: true, status: true })
    await api(server.base, 'POST', '/tagClass/create', { name: '停用类', filesBases_id: filesBase.id, leftShow: true, status: true })
    const classes = await api(server.base, 'GET', `/tagClass/list/${filesBase.id}`)
    const shownClass = classes.find((c) => c.name === '可见类')
    const hiddenClass = classes.find((c) => c.name === '停用类')
    for (const [name, tagClass] of [['可见标签', shownClass], ['另一个', shownClass], ['停用标签', hiddenClass]]) {
      await api(server.base, 'POST', '/tag/create', { name, tagClass_id: tagClass.id, status: true })
    }
    const tags = (await api(server.base, 'GET', `/tag/data/${filesBase.id}`)).tag
    const [shown, other, hidden] = ['可见标签', '另一个', '停用标签'].map((name) => tags.find((t) => t.name === name))
    const [resource] = await seedResources(server.base, filesBase.id, 1, () => ({ title: '标签资源' }))
    await api(server.base, 'PUT', '/resource/update/tag', { resourceId: resource.id, tags: [shown.id, hidden.id] })
    await api(server.base, 'PUT', '/tagClass/update', { ...hiddenClass, status: false })

    await openMainView()
    await page.locator('.content-style1', { hasText: '标签资源' }).click({ button: 'right' })
    await page.locator('.content-menu .menu-item', { hasText: '打标签' }).click()
    const dialog = dialogOf('resource-set-tag')
    await dialog.locator('.title', { hasText: '标签资源' }).waitFor()
    assert.equal(await dialog.locator('.tag-class', { hasText: '停用类' }).count(), 0)
    await dialog.locator('.el-checkbox', { hasText: '另一个' }).click()
    const sent = page.waitForRequest((r) => r.url().endsWith('/api/resource/update/tag'))
    await dialog.locator('.el-dialog__footer button', { hasText: '提交' }).click()
    assert.deepEqual(JSON.parse((await sent).postData()).tags.sort(), [shown.id, other.id, hidden.id].sort())
    await dialog.waitFor({ state: 'hidden' })
    const stored = await api(server.base, 'GET', `/resource/info/${resource.id}`)
    assert.deepEqual(stored.tags.map((t) => t.name).sort(), ['停用标签', '另一个', '可见标签'].sort())
  })

  describe('import dialog', () => {
    let clip

    // copies of one clip: the import tells files apart by path only
    function clipFolder(name, count) {
      clip ??= makeClip(media, 'import.mp4', { seconds: 1 })
      const folder = join(media, name)
      mkdirSync(folder)
      for (let i = 1; i <= count; i++) copyFileSync(clip, join(folder, `${name}-${i}.mp4`))
      return folder
    }

    async function openImportList(folder) {
      await api(server.base, 'POST', '/importData/scanDiskImportPaths', {
        filesBases_id: filesBase.id,
        config: { scanDiskPaths: [folder], videoSuffixName: ['.mp4'], checkPath: false, autoCreatePoster: false },
      })
      await openMainView()
      await page.locator('.import-resources').click()
      const drawer = page.locator('.el-drawer', { hasText: '资源导入' })
      await drawer.locator('.scan-path input').first().waitFor()
      await drawer.locator('.drawer-footer .el-button--primary', { hasText: '导入' }).click()
      const dialog = page.locator('.el-dialog', { hasText: '导入数据列表' })
      await dialog.locator('.import-rows .row-path').first().waitFor()
      return { drawer, dialog }
    }

    it('stays open with the failed row and its message', async () => {
      const folder = clipFolder('failing', 3)
      const { drawer, dialog } = await openImportList(folder)
      let first = true
      await page.route(importUrl, async (route) => {
        if (first) unlinkSync(join(folder, 'failing-2.mp4'))
        first = false
        await route.continue()
      })
      try {
        await dialog.locator('.el-button--primary', { hasText: '导入数据' }).click()
        await dialog.locator('.import-result', { hasText: '导入完成，1 条导入失败' }).waitFor({ timeout: 60000 })
        const failed = dialog.locator('.el-table__row', { hasText: 'failing-2.mp4' })
        await failed.locator('.row-msg', { hasText: '文件不存在' }).waitFor()
        assert.equal(await dialog.locator('.row-msg').count(), 1)
        await screenshot(page, 'import-failed-row')
        // closing it reports the run: the drawer closes and the list shows the two new resources
        await dialog.locator('.el-dialog__headerbtn').click()
        await drawer.waitFor({ state: 'hidden' })
        await page.locator('.content-style1', { hasText: 'failing-3' }).waitFor()
      } finally {
        await page.unroute(importUrl)
      }
    })

    it('a run closed and reopened sends no more rows', async () => {
      const folder = clipFolder('overlap', 3)
      const { drawer, dialog } = await openImportList(folder)
      const sent = []
      let releaseSecond
      let secondArrived
      const secondHeld = new Promise((resolve) => (releaseSecond = resolve))
      const secondSent = new Promise((resolve) => (secondArrived = resolve))
      await page.route(importUrl, async (route) => {
        sent.push(JSON.parse(route.request().postData()).filePath)
        if (sent.length === 2) {
          secondArrived()
          await secondHeld
        }
        await route.continue()
      })
      try {
        await dialog.locator('.el-button--primary', { hasText: '导入数据' }).click()
        await secondSent
        // close while row 2 is under way, and open the list again at once
        await dialog.locator('.el-dialog__headerbtn').click()
        await dialog.waitFor({ state: 'hidden' })
        await drawer.locator('.drawer-footer .el-button--primary', { hasText: '导入' }).click()
        await dialog.locator('.import-rows .row-path').nth(2).waitFor()
        const secondAnswered = page.waitForResponse((r) => r.url().endsWith('/api/importData/scanDiskImportData'))
        releaseSecond()
        await secondAnswered
        // the new run: three rows, after which nothing of the old run may have followed
        await dialog.locator('.el-button--primary', { hasText: '导入数据' }).click()
        await page.locator('.el-message--success', { hasText: '导入成功' }).waitFor({ timeout: 60000 })
        const name = (p) => p.split('/').pop()
        assert.deepEqual(sent.map(name), ['overlap-1.mp4', 'overlap-2.mp4', 'overlap-1.mp4', 'overlap-2.mp4', 'overlap-3.mp4'])
      } finally {
        await page.unroute(importUrl)
      }
    })
  })

  let frameSource
  for (const [name, title, chooseAnother] of [
    ['a cover cut from a video frame keeps the size the cropper showed', '关键帧封面', false],
    ['a size chosen after cutting a frame keeps the size the cropper showed', '改尺寸的关键帧', true],
  ]) it(name, async () => {
    frameSource ??= makeClip(media, 'frames.mp4', { seconds: 4 })
    const clip = join(media, `frame-${chooseAnother ? 2 : 1}.mp4`)
    copyFileSync(frameSource, clip)
    const [resource] = await seedResources(server.base, filesBase.id, 1, () => ({ title }))
    await api(server.base, 'PUT', '/resource/update', {
      resource, photoBase64: '', performers: [], directors: [], tags: [], dramaSeries: [{ id: '', src: clip }],
    })
    await openMainView()
    const drawer = await editResource(title)
    await drawer.locator('button', { hasText: '获取视频预览图' }).click()
    const frames = dialogOf('video-thumbnails')
    await frames.locator('.frame img').first().waitFor()
    await frames.locator('button', { hasText: '设置封面海报' }).click()
    const cropper = dialogOf('cropper-dialog')
    await cropper.locator('.cropper-crop-box').waitFor()
    const box = await cropper.locator('.cropper-crop-box .cropper-view-box').boundingBox()
    await cropper.locator('button', { hasText: '提交' }).click()
    await cropper.waitFor({ state: 'hidden' })
    // another size after the cut: the picture was cut at 300×225 and stays so
    if (chooseAnother) await drawer.locator('.cover-sizes .el-radio', { hasNotText: '自动海报' }).first().click()
    const sent = page.waitForRequest((r) => r.url().endsWith('/api/resource/update'))
    await drawer.locator('.el-drawer__footer button', { hasText: '提交' }).click()
    const body = JSON.parse((await sent).postData())
    await drawer.waitFor({ state: 'hidden' })
    // a 320×240 frame scaled to the resource's 300-pixel width: 300×225, as the crop box showed
    assert.equal(body.resource.coverPosterMode, -1)
    assert.deepEqual([body.resource.coverPosterWidth, body.resource.coverPosterHeight], [300, 225])
    assert.ok(Math.abs(box.width / box.height - 300 / 225) < 0.02, JSON.stringify(box))
    // the card's picture is made anew when its cover changes, and loads lazily: it is looked up
    // afresh on each check, once scrolled into view
    const cover = page.locator('.content-style1', { hasText: title }).locator('img').first()
    await cover.scrollIntoViewIfNeeded()
    await page.waitForFunction((title) => {
      const card = [...document.querySelectorAll('.content-style1')].find((c) => c.textContent.includes(title))
      const img = card?.querySelector('img')
      return img && img.complete && img.naturalWidth > 0 && img.getBoundingClientRect().height > 0
    }, title)
    const shown = await cover.boundingBox()
    assert.ok(Math.abs(shown.width / shown.height - 300 / 225) < 0.03, JSON.stringify(shown))
  })

  it('hides the settings tool tip once the settings view is open; cover-size labels are readable', async () => {
    await openMainView()
    const settings = page.locator('.header .open-settings')
    await settings.hover()
    const tip = page.locator('.el-popper', { hasText: /^设置$/ })
    await tip.waitFor()
    await settings.click()
    await page.waitForURL(server.base + '/setting')
    await tip.waitFor({ state: 'hidden' })
    await page.locator('.setting-tabs .el-tabs__item', { hasText: '文件数据库' }).click()
    const label = page.locator('.cover-poster-admin .size-row span', { hasText: '宽:' }).first()
    await label.waitFor()
    await page.waitForFunction((el) => parseFloat(getComputedStyle(el).fontSize) >= 12, await label.elementHandle())
    const ratio = await page.locator('.cover-poster-admin .ratio').first().boundingBox()
    assert.ok(ratio.width > 0 && ratio.height > 0)
  })

  // A header button that leads to another view, clicked again on each return as a user clicks
  // it, without waiting for its tip: the tip goes with the main view every time, and none waits
  // on the view it led to or on the way back.
  for (const { name, button, url } of [
    { name: '设置', button: '.open-settings', url: () => server.base + '/setting' },
    { name: '演员', button: '.open-performers', url: () => /\/performer\// },
  ]) {
    it(`hides the ${name} tool tip on the first, second and third visit`, async () => {
      await openMainView()
      const tip = page.locator('.el-popper', { hasText: new RegExp(`^${name}$`) })
      for (let visit = 1; visit <= 3; visit++) {
        await page.locator(`.header ${button}`).click()
        await page.waitForURL(url())
        await pageSettled(page)
        await tip.waitFor({ state: 'hidden' })
        await page.locator('.header .go-back').click()
        await page.locator('.el-pagination__total').waitFor()
        // the pointer leaves the header: no button there is hovered
        await page.mouse.move(700, 600)
        await pageSettled(page)
        await tip.waitFor({ state: 'hidden' })
      }
    })
  }

  describe('at 390 pixels', () => {
    before(async () => page.setViewportSize({ width: 390, height: 844 }))
    after(async () => page.setViewportSize({ width: 1440, height: 900 }))

    // the control sits inside the window and answers a click
    async function reachable(locator) {
      await locator.scrollIntoViewIfNeeded()
      const box = await locator.boundingBox()
      assert.ok(box.x >= 0 && box.x + box.width <= 390, JSON.stringify(box))
      await locator.click()
    }

    it('reaches "选择资源" in the resource form', async () => {
      await openMainView()
      await page.locator('.header .add-resource').click()
      const drawer = page.locator('.el-drawer.resource-form')
      await drawer.waitFor()
      await reachable(drawer.locator('button', { hasText: '选择资源' }))
      await page.locator('.el-dialog.sfm-picker').waitFor()
      await screenshot(page, 'narrow-resource-form')
    })

    it('reaches "添加文件夹位置" in the import drawer', async () => {
      await openMainView()
      await page.locator('.import-resources').click()
      const drawer = page.locator('.el-drawer', { hasText: '资源导入' })
      await reachable(drawer.locator('.add-folder'))
      await page.locator('.el-dialog.sfm-picker').waitFor()
      await screenshot(page, 'narrow-import-drawer')
    })

    // The shown controls of the open settings page and those of them not inside the window.
    const settingsControls = () => {
      const selector = 'input, textarea, button, .el-switch, .el-select, .el-checkbox, .el-radio, .el-input-number'
      const shown = [...document.querySelectorAll(`.setting-tabs :is(${selector})`)].filter((el) => el.getBoundingClientRect().width > 0)
      const outside = shown
        .filter((el) => {
          const box = el.getBoundingClientRect()
          return box.left < -0.5 || box.right > window.innerWidth + 0.5
        })
        .map((el) => `${el.className || el.tagName} ${(el.textContent || el.value || '').trim().slice(0, 20)}`)
      return { shown: shown.length, outside }
    }

    // Waits until the open settings page shows at least `minimum` controls, every one inside the
    // window; fails naming the controls that stay cut off.
    async function settingsControlsInside(minimum) {
      try {
        const settled = `(() => { const { shown, outside } = (${settingsControls})(); return shown >= ${minimum} && outside.length === 0 })()`
        await page.waitForFunction(settled, null, { timeout: 15000 })
      } catch {
        assert.fail(`settings controls cut off at 390 pixels: ${JSON.stringify(await page.evaluate(settingsControls))}`)
      }
    }

    it('keeps every settings control inside the window', async () => {
      await openMainView()
      await page.locator('.header .open-settings').click()
      await page.waitForURL(server.base + '/setting')
      await page.locator('.save-general').waitFor()
      await settingsControlsInside(5)
      await reachable(page.locator('.save-general'))

      await page.locator('.setting-tabs .el-tabs__item', { hasText: '文件数据库' }).click()
      await page.locator('.cover-poster-admin .size-row').first().waitFor()
      await settingsControlsInside(20)
      // the widest row: a cover size's name, width and height
      await reachable(page.locator('.cover-poster-admin .size-row').last().locator('.el-input-number').last())
      await reachable(page.locator('.setting-tabs button', { hasText: '保存' }).first())
      await screenshot(page, 'narrow-settings')

      await page.locator('.setting-tabs .el-tabs__item', { hasText: '演员数据集' }).click()
      await page.locator('.setting-tabs .el-pagination').first().waitFor()
      await settingsControlsInside(1)
    })
  })
})
