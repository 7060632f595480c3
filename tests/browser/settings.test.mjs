// The settings view and the update check against a real server: the files-base layout, the logo
// name and the update document's download blocks.
import assert from 'node:assert/strict'
import { createServer } from 'node:http'
import { after, before, describe, it } from 'node:test'
import {
  api, defaultFilesBase, holdRequests, launchBrowser, pageSettled, screenshot, seedResources, startServer, waitForCount, waitUntil,
} from './support.mjs'

const updateDocument = {
  version: '3.0.10',
  windowsDownloadUrl: 'https://example.com/trovix-3.0.10.zip',
  linuxDownloadUrl: '<b>linux</b>',
  changelog: ['新增导入', '<i>修复</i>'],
}

// serves the update document on loopback
async function startUpdateSite() {
  const site = createServer((_, res) => {
    res.writeHead(200, { 'Content-Type': 'application/json' })
    res.end(JSON.stringify(updateDocument))
  })
  await new Promise((ok) => site.listen(0, '127.0.0.1', ok))
  return { url: `http://127.0.0.1:${site.address().port}/updateSoftConfig.json`, close: () => site.close() }
}

describe('settings', () => {
  let server
  let site
  let browser
  let page
  let filesBase

  before(async () => {
    site = await startUpdateSite()
    server = await startServer({ updateSoftConfig: site.url })
    filesBase = await defaultFilesBase(server.base)
    await seedResources(server.base, filesBase.id, 3)
    browser = await launchBrowser()
    page = await browser.context.newPage()
  })

  after(async () => {
    await browser?.close()
    await server?.stop()
    site?.close()
  })

  // The server sends page paths other than "/" back to "/": the settings open from the header.
  async function openSettings() {
    await page.goto(server.base + '/')
    await page.locator('.header .tools .el-button:has(svg)').last().click()
    await page.locator('.setting-tabs').waitFor()
  }

  async function openFilesBaseTab() {
    await openSettings()
    await page.locator('.setting-tabs .el-tabs__item', { hasText: '文件数据库' }).click()
    await page.locator('.files-base-name').waitFor()
  }

  // Picks `label` in the drop-down `select` as a user does: opens it, clicks the entry and looks
  // that the select shows it before going on; when it does not (on a busy machine the opening list
  // can still move between the press and the release), closes the list and picks again.
  async function pick(select, label) {
    const entry = page.locator('.el-select-dropdown__item:visible', { hasText: label })
    const shown = async () => (await select.textContent()).includes(label)
    for (let attempt = 1; ; attempt++) {
      await select.click()
      await entry.click()
      try {
        await waitUntil(shown, `the select shows ${label}`, 5000)
        return
      } catch (error) {
        if (attempt === 3) throw error
      }
      await page.keyboard.press('Escape')
      await entry.waitFor({ state: 'hidden' })
    }
  }

  it('saves the table layout and the main view shows a table', async () => {
    await openFilesBaseTab()
    await pick(page.locator('.resources-show-mode'), '表格')
    await page.locator('.save-files-base').click()
    await page.locator('.el-message--success', { hasText: '保存成功' }).waitFor()
    await screenshot(page, 'settings-files-base')
    const stored = await api(server.base, 'GET', `/filesBases/info/${filesBase.id}`)
    const config = JSON.parse(stored.filesBasesSetting.config_json_data)
    assert.equal(config.resourcesShowMode, 'table')
    await page.goto(server.base + '/')
    await page.locator('.layout-table').waitFor()
  })

  // The stored name equals the default one, so only the form's appearing tells that the stored
  // settings are in: typed before them, the name would be overwritten by their late answer.
  it('changes the logo name, which the header shows after a reload', async () => {
    const release = await holdRequests(page, '**/api/app/getConfig')
    await openSettings()
    await pageSettled(page)
    assert.equal(await page.locator('.general-set').count(), 0, 'the form shows before the stored settings')
    await release()
    const input = page.locator('.logo-name-input input')
    await page.waitForFunction(() => document.querySelector('.logo-name-input input')?.value === 'Trovix')
    await input.fill('我的影库')
    await page.locator('.save-general').click()
    await page.locator('.el-message--success', { hasText: '保存成功' }).waitFor()
    const config = await api(server.base, 'GET', '/app/getConfig')
    assert.equal(config.logoName, '我的影库')
    assert.equal(config.isAutoCreateM3u8, false)
    await page.goto(server.base + '/')
    await page.locator('.header .logo-name', { hasText: '我的影库' }).waitFor()
  })

  it('lists the download blocks of a newer update document as text', async () => {
    await page.goto(server.base + '/')
    await page.locator('.check-update').click()
    const dialog = page.locator('.el-dialog', { hasText: '检测更新' })
    await waitForCount(dialog.locator('.download-block'), 4)
    const urls = await dialog.locator('.download-url').allTextContents()
    assert.deepEqual(urls, [updateDocument.windowsDownloadUrl, '<b>linux</b>', '暂无', '暂无'])
    assert.deepEqual(await dialog.locator('.changelog li').allTextContents(), updateDocument.changelog)
    assert.equal(await dialog.locator('.changelog i, .download-url b').count(), 0)
    assert.match(await dialog.textContent(), /最新版本：3\.0\.10/)
    await screenshot(page, 'update-dialog')
  })
})
