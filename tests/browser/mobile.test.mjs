// A phone lands on the phone list view unless it asks for the desktop view.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { defaultFilesBase, iPhoneAgent, launchBrowser, screenshot, seedResources, startServer } from './support.mjs'

describe('phone', () => {
  let server
  let browser
  let page

  before(async () => {
    server = await startServer()
    const filesBase = await defaultFilesBase(server.base)
    await seedResources(server.base, filesBase.id, 3)
    browser = await launchBrowser({ userAgent: iPhoneAgent })
    page = await browser.context.newPage()
    await page.setViewportSize({ width: 390, height: 844 })
  })

  after(async () => {
    await browser?.close()
    await server?.stop()
  })

  it('lands on /mobile with the resource list and its pager', async () => {
    await page.goto(server.base + '/setting')
    await page.waitForURL(server.base + '/mobile')
    await page.waitForFunction(() => document.querySelectorAll('.content-style1').length === 3)
    assert.equal((await page.locator('.page-text').textContent()).trim(), '1 / 1')
    assert.ok(await page.getByRole('button', { name: '上一页' }).isDisabled())
    assert.ok(await page.getByRole('button', { name: '下一页' }).isDisabled())
    await screenshot(page, 'mobile-view')
  })

  it('stays on the desktop view when the query asks for it', async () => {
    await page.goto(server.base + '/?desktop=1')
    await page.locator('.header .logo-name').waitFor()
    assert.equal(new URL(page.url()).pathname, '/')
  })
})
