// The main view in narrow windows and on a phone: every control of the list can be reached
// (nothing lies over it and it lies inside the window), and cards fit a phone's width.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import {
  defaultFilesBase, iPhoneAgent, launchBrowser, mainViewStarted, screenshot, seedResources, setDisplayConfig, startServer,
  waitForCount,
} from './support.mjs'

// The elements matching `selector` (only the first with `first`) that a user cannot reach:
// outside the window, or covered at their middle by something else.
const unreachable = (page, selector, first = false) =>
  page.evaluate(([selector, first]) => {
    const faults = []
    const all = [...document.querySelectorAll(selector)]
    for (const element of first ? all.slice(0, 1) : all) {
      const r = element.getBoundingClientRect()
      const [x, y] = [r.left + r.width / 2, r.top + r.height / 2]
      const name = `${selector} "${element.textContent.trim().slice(0, 20)}" (${Math.round(r.width)}x${Math.round(r.height)} at ${Math.round(r.left)},${Math.round(r.top)})`
      if (r.width < 1 || r.height < 1 || x < 0 || y < 0 || x > innerWidth || y > innerHeight) faults.push(`${name}: off screen`)
      else if (!element.contains(document.elementFromPoint(x, y))) faults.push(`${name}: covered by ${document.elementFromPoint(x, y)?.className}`)
    }
    return faults
  }, [selector, first])

const pagerControls = ['.el-pagination__total', '.el-pagination .btn-prev', '.el-pager li', '.el-pagination .btn-next', '.el-pagination__jump input']

describe('narrow windows', () => {
  let server
  let browser
  let filesBase

  before(async () => {
    server = await startServer()
    filesBase = await defaultFilesBase(server.base)
    // wide covers (as a 16:9 film still): the widest cards
    await seedResources(server.base, filesBase.id, 14, () => ({ coverPosterWidth: 1920, coverPosterHeight: 1080 }))
    browser = await launchBrowser()
  })

  after(async () => {
    await browser?.close()
    await server?.stop()
  })

  for (const [width, height] of [[800, 700], [1024, 768]]) {
    for (const [mode, controls] of [
      ['coverPoster', ['.content-style1', ...pagerControls]],
      ['shortVideo', [
        '.layout-short-video .tile',
        '.column-slider .el-slider__button',
        '.player-buttons button',
        '.play-controls .bar-button',
        ...pagerControls,
      ]],
    ]) {
      it(`reaches every control of layout ${mode} at ${width}x${height}`, async () => {
        await setDisplayConfig(server.base, filesBase.id, { resourcesShowMode: mode, pageLimit: 12 })
        const page = await browser.context.newPage()
        try {
          await page.setViewportSize({ width, height })
          await page.goto(server.base + '/')
          await mainViewStarted(page)
          await waitForCount(page.locator(controls[0]), 12)
          if (mode === 'shortVideo') {
            await page.locator('.play-controls .bar-button').first().waitFor()
            // laid out: the waterfall shows its tiles once placed
            await page.waitForFunction(() =>
              [...document.querySelectorAll('.layout-short-video .waterfall-item')].every((tile) => getComputedStyle(tile).visibility === 'visible'),
            )
            const tileWidth = await page.locator('.layout-short-video .tile').first().evaluate((tile) => tile.getBoundingClientRect().width)
            assert.ok(tileWidth >= 40, `the tiles are ${tileWidth} px wide`)
          }
          await screenshot(page, `narrow-${mode}-${width}`)
          // the first card (its list scrolled to the top) and every other control
          const faults = []
          for (const [i, selector] of controls.entries()) faults.push(...(await unreachable(page, selector, i === 0)))
          assert.deepEqual(faults, [])
          // the selected resource's details are still at hand: a card opens them
          await page.locator(mode === 'shortVideo' ? '.layout-short-video .gear' : '.content-style1').nth(1).click()
          const title = (await page.locator('.el-dialog .details .title').textContent()).trim()
          assert.match(title, /测试影片/)
          assert.deepEqual(await unreachable(page, '.el-dialog .details button'), [])
        } finally {
          await page.close()
        }
      })
    }
  }

  it('fits the cards of layout coverPosterBox to a phone\'s width', async () => {
    await setDisplayConfig(server.base, filesBase.id, {
      resourcesShowMode: 'coverPosterBox',
      pageLimit: 12,
      coverDisplayTagAttribute: ['definition', 'country', 'issuingDate'],
    })
    const phone = await launchBrowser({ userAgent: iPhoneAgent })
    try {
      const page = await phone.context.newPage()
      await page.setViewportSize({ width: 390, height: 844 })
      await page.goto(server.base + '/')
      await page.waitForURL(server.base + '/mobile')
      await waitForCount(page.locator('.content-style2'), 12)
      await screenshot(page, 'phone-cover-poster-box')
      const beyond = await page.evaluate(() =>
        [...document.querySelectorAll('.content-style2, .content-style2 .title, .content-style2 .info .el-tag, .content-style2 .info span')]
          .map((element) => ({ name: `${element.className} "${element.textContent.trim()}"`, right: element.getBoundingClientRect().right }))
          .filter((element) => element.right > innerWidth)
          .map((element) => `${element.name} ends at ${Math.round(element.right)}`),
      )
      assert.deepEqual(beyond, [])
      assert.equal(await page.locator('.layout-cards').evaluate((list) => list.scrollWidth <= list.clientWidth), true)
    } finally {
      await phone.close()
    }
  })
})
