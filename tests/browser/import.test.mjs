// The disk-scan import against a real server with clips made by ffmpeg: stopping by closing the
// dialog, a full run, and a run in which one listed clip is gone before its row is sent.
import assert from 'node:assert/strict'
import { copyFileSync, mkdirSync, unlinkSync } from 'node:fs'
import { join } from 'node:path'
import { after, before, describe, it } from 'node:test'
import {
  api, defaultFilesBase, launchBrowser, listAnswered, pageSettled, screenshot, startServer, waitUntil,
} from './support.mjs'
import { makeClip, mediaFolder } from './media.mjs'

const importUrl = '**/api/importData/scanDiskImportData'

describe('disk-scan import', () => {
  let server
  let browser
  let page
  let filesBase
  let media
  let clip

  // three copies of one clip: the import tells files apart by path only
  function clipFolder(name) {
    const folder = join(media, name)
    mkdirSync(folder)
    for (const i of [1, 2, 3]) copyFileSync(clip, join(folder, `${name}-${i}.mp4`))
    return folder
  }

  before(async () => {
    server = await startServer()
    filesBase = await defaultFilesBase(server.base)
    media = mediaFolder()
    clip = makeClip(media, 'clip.mp4', { seconds: 2 })
    browser = await launchBrowser()
    page = await browser.context.newPage()
  })

  after(async () => {
    await browser?.close()
    await server?.stop()
  })

  // the scan stores the configuration it was sent, which the drawer then shows
  async function storeScanFolder(folder) {
    await api(server.base, 'POST', '/importData/scanDiskImportPaths', {
      filesBases_id: filesBase.id,
      config: { scanDiskPaths: [folder], videoSuffixName: ['.mp4'], checkPath: true, autoCreatePoster: false },
    })
  }

  async function openImportList(folder) {
    await storeScanFolder(folder)
    // the drawer reads the scan folders of the current files base, which the list request shows known
    await listAnswered(page, () => page.goto(server.base + '/'), (body) => body.filesBasesId === filesBase.id)
    await page.locator('.el-pagination__total, .el-empty').first().waitFor()
    await page.locator('.import-resources').click()
    const drawer = page.locator('.el-drawer', { hasText: '资源导入' })
    await drawer.locator('.scan-path input').first().waitFor()
    assert.equal(await drawer.locator('.scan-path input').inputValue(), folder)
    await drawer.locator('.drawer-footer .el-button--primary', { hasText: '导入' }).click()
    const dialog = page.locator('.el-dialog', { hasText: '导入数据列表' })
    await dialog.locator('.import-rows .row-path').nth(2).waitFor()
    return dialog
  }

  it('closing the dialog after row 2 leaves row 3 unsent', async () => {
    const dialog = await openImportList(clipFolder('stop'))
    const sent = []
    let answered = 0
    const countAnswer = (request) => request.url().includes('/api/importData/scanDiskImportData') && answered++
    page.on('requestfinished', countAnswer)
    await page.route(importUrl, async (route) => {
      sent.push(JSON.parse(route.request().postData()).filePath)
      // row 2 answers only after the dialog was closed
      if (sent.length === 2) await dialog.locator('.el-dialog__headerbtn').click()
      await route.continue()
    })
    await dialog.locator('.el-button--primary', { hasText: '导入数据' }).click()
    await dialog.waitFor({ state: 'hidden' })
    // row 3 would follow row 2's answer
    await waitUntil(() => answered === 2, 'rows 1 and 2 answered')
    await pageSettled(page)
    page.off('requestfinished', countAnswer)
    assert.equal(sent.length, 2)
    assert.ok(sent.every((p) => !p.endsWith('stop-3.mp4')))
    await page.unroute(importUrl)
  })

  it('a full run ends with 导入成功 and three new cards', async () => {
    const before = (await api(server.base, 'POST', '/resource/dataList', {
      page: 1, limit: 1, fetchCount: true, filesBasesId: filesBase.id, searchData: {},
    })).total
    const dialog = await openImportList(clipFolder('full'))
    await dialog.locator('.el-button--primary', { hasText: '导入数据' }).click()
    await page.locator('.el-message--success', { hasText: '导入成功' }).waitFor({ timeout: 60000 })
    await dialog.waitFor({ state: 'hidden' })
    await page.waitForFunction(
      (wanted) => document.querySelector('.el-pagination__total')?.textContent === `共 ${wanted} 条`,
      before + 3,
    )
    await screenshot(page, 'import-full-run')
  })

  it('a clip deleted before its row is sent shows the warning with 1 failed', async () => {
    const folder = clipFolder('gone')
    const dialog = await openImportList(folder)
    let first = true
    await page.route(importUrl, async (route) => {
      if (first) unlinkSync(join(folder, 'gone-3.mp4'))
      first = false
      await route.continue()
    })
    await dialog.locator('.el-button--primary', { hasText: '导入数据' }).click()
    await page.locator('.el-message--warning', { hasText: '导入完成，1 条导入失败' }).waitFor({ timeout: 60000 })
    assert.equal(await page.locator('.el-message--success', { hasText: '导入成功' }).count(), 0)
    assert.deepEqual(await dialog.locator('.row-msg').allTextContents(), ['文件不存在'])
    await page.unroute(importUrl)
  })
})
