// A phone lands on the phone list view unless it asks for the desktop view.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { defaultFilesBase, iPhoneAgent, launchBrowser, screenshot, seedResources, startServer } from './support.mjs'

describe('phone', () => {
  let server
  let browser
  let page
  let filesBase

  before(async () => {
    server = await startServer()
    filesBase = await defaultFilesBase(server.base)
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

  it('lays the cards out in two columns, each row below the one before', async () => {
    // more cards than the screen holds: rows squeezed into the list's height overlapped
    await seedResources(server.base, filesBase.id, 9)
    await page.goto(server.base + '/mobile')
    await page.waitForFunction(() => document.querySelectorAll('.content-style1').length === 12)
    const cards = await page.locator('.content-style1').evaluateAll((all) => all.map((c) => c.getBoundingClientRect().toJSON()))
    for (let i = 0; i + 2 < cards.length; i += 2) {
      const [left, right, below] = [cards[i], cards[i + 1], cards[i + 2]]
      assert.equal(right.top, left.top, `cards ${i} and ${i + 1} share a row`)
      assert.ok(right.left >= left.right, `cards ${i} and ${i + 1} lie side by side`)
      assert.ok(below.top >= left.bottom, `card ${i + 2} starts below card ${i} (${below.top} < ${left.bottom})`)
    }
  })

  it('stays on the desktop view when the query asks for it', async () => {
    await page.goto(server.base + '/?desktop=1')
    await page.locator('.header .logo-name').waitFor()
    assert.equal(new URL(page.url()).pathname, '/')
  })
})
