// The main view against a real server: boot, paging, sidebar filters, clearing, deletion,
// text-only rendering, edits from the right-click menu, the five layouts, the cards'
// right-click menu and the short-video layout's arrow keys.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import {
  api, defaultFilesBase, holdRequests, launchBrowser, listAnswered, mainViewStarted, pageSettled, screenshot, seedResources,
  setDisplayConfig, startServer, waitForCount, watchListRequests,
} from './support.mjs'

const hostileTitle = '<img src=x onerror="window.__xss=1">测试影片 40'

describe('main view', () => {
  let server
  let browser
  let page
  let filesBase
  let requests

  before(async () => {
    server = await startServer()
    filesBase = await defaultFilesBase(server.base)
    await seedResources(server.base, filesBase.id, 40, (i) => (i === 40 ? { title: hostileTitle } : {}))
    browser = await launchBrowser()
    page = await browser.context.newPage()
    requests = watchListRequests(page)
  })

  after(async () => {
    await browser?.close()
    await server?.stop()
  })

  async function openMain() {
    await page.goto(server.base + '/')
    await mainViewStarted(page)
  }

  it('boots with the product name and the Default files base', async () => {
    await openMain()
    assert.equal(await page.title(), 'Trovix')
    assert.equal((await page.locator('.header .logo-name').textContent()).trim(), 'Trovix')
    assert.equal((await page.locator('.files-bases-menu .el-menu-item.is-active').textContent()).trim(), 'Default')
    await screenshot(page, 'main-view')
  })

  // The form's code is held back until after the request to open it: the request must not be lost.
  for (const [name, ask] of [
    ['the header\'s add button', () => page.locator('.header .add-resource').click()],
    ['a card\'s "编辑"', async () => {
      await page.locator('.content-style1').first().click({ button: 'right' })
      await page.locator('.content-menu .menu-item', { hasText: '编辑' }).click()
    }],
  ]) {
    it(`opens the resource form from ${name} before the form has loaded`, async () => {
      const release = await holdRequests(page, '**/assets/ResourceEditors-*.js')
      try {
        await page.goto(server.base + '/')
        await ask()
        await release()
        await page.locator('.el-drawer.resource-form').waitFor()
      } finally {
        await release()
      }
    })
  }

  it('keeps the right-click menu open after the scroll that brought its card into view, and closes it on a later one', async () => {
    await openMain()
    // the last card lies below the fold: the click scrolls it into view first
    await page.locator('.content-style1').last().click({ button: 'right' })
    const menu = page.locator('.content-menu')
    await menu.waitFor()
    await pageSettled(page)
    assert.equal(await menu.count(), 1, 'the menu is still open once the scroll events have come')
    await page.locator('.layout-cards').evaluate((list) => list.scrollBy(0, -200))
    await menu.waitFor({ state: 'detached' })
  })

  it('pages 40 resources in two pages', async () => {
    await openMain()
    await page.locator('.el-pagination__total', { hasText: '共 40 条' }).waitFor()
    await waitForCount(page.locator('.content-style1'), 32)
    requests.length = 0
    await page.locator('.el-pager li', { hasText: /^2$/ }).click()
    await page.waitForFunction(() => document.querySelectorAll('.content-style1').length === 8)
    assert.equal(requests.length, 1)
    assert.equal(requests[0].fetchCount, false)
    assert.equal(requests[0].page, 2)
    assert.equal(requests[0].limit, 32)
    assert.equal(await page.locator('.el-pagination__total').textContent(), '共 40 条')
    await screenshot(page, 'main-view-page-2')
  })

  it('masks the list with the spinner while a page loads', async () => {
    await openMain()
    await waitForCount(page.locator('.content-style1'), 32)
    const mask = page.locator('.content-view > .el-loading-mask')
    const release = await holdRequests(page, '**/api/resource/dataList**')
    try {
      await page.locator('.el-pager li', { hasText: /^2$/ }).click()
      await mask.waitFor({ state: 'visible' })
      await mask.locator('.el-loading-spinner svg.circular circle.path').waitFor()
      const box = await mask.boundingBox()
      const view = await page.locator('.content-view').boundingBox()
      assert.deepEqual(box, view)
      await release()
      await mask.waitFor({ state: 'hidden' })
      await waitForCount(page.locator('.content-style1'), 8)
    } finally {
      await release()
    }
  })

  it('renders titles from the server as text', async () => {
    await openMain()
    const card = page.locator('.content-style1 .title', { hasText: '测试影片 40' })
    assert.equal(await card.textContent(), hostileTitle)
    assert.equal(await page.evaluate(() => window.__xss), undefined)
  })

  it('filters by country and year in one counted request and colours the chips by logic', async () => {
    await openMain()
    requests.length = 0
    // Both choices in one task, so they fall within the list's debounce however loaded the
    // machine is (two separate clicks may be further apart than that under load).
    await listAnswered(page, () => page.evaluate(() => {
      document.querySelector('.group-country .tag-span[data-value="Japan"]').click()
      document.querySelector('.group-year .tag-span[data-value="2005"]').click()
    }))
    assert.equal(requests.length, 1, JSON.stringify(requests))
    const body = requests[0]
    assert.equal(body.fetchCount, true)
    assert.equal(body.page, 1)
    assert.equal(body.filesBasesId, filesBase.id)
    assert.deepEqual(body.searchData.country, { logic: 'single', options: ['Japan'] })
    assert.deepEqual(body.searchData.year, { logic: 'single', options: ['2005'] })
    const chips = page.locator('.header .filter-chip')
    await waitForCount(page.locator('.header .filter-chip.el-tag--success'), 2)
    assert.deepEqual((await chips.allTextContents()).map((t) => t.trim()), ['Japan', '2005年'])

    // a multi-choice logic turns the group's chips blue
    await page.locator('.group-country .logic-trigger').click()
    await page.locator('.el-dropdown-menu__item:visible', { hasText: '多选(或)' }).click()
    await listAnswered(page, async () => {
      await page.locator('.group-country .tag-span[data-value="Japan"]').click()
      await page.locator('.group-country .tag-span[data-value="China"]').click()
    }, (body) => body.searchData?.country?.options?.length === 2)
    await waitForCount(page.locator('.header .filter-chip.el-tag--primary'), 2)
    const last = requests.at(-1)
    assert.deepEqual(last.searchData.country, { logic: 'multiOr', options: ['Japan', 'China'] })
    await screenshot(page, 'main-view-filters')
  })

  it('clearing keeps the sort and the logics', async () => {
    await listAnswered(page, () => page.locator('.group-sort .tag-span[data-value="titleAsc"]').click(),
      (body) => body.searchData?.sort === 'titleAsc')
    requests.length = 0
    await listAnswered(page, () => page.locator('.header .clear-mark').click())
    assert.equal(requests.length, 1)
    const body = requests[0]
    assert.equal(body.searchData.sort, 'titleAsc')
    assert.deepEqual(body.searchData.country, { logic: 'multiOr', options: [] })
    assert.deepEqual(body.searchData.year.options, [])
    await waitForCount(page.locator('.header .filter-chip'), 0)
    await page.locator('.group-sort .tag-span[data-value="titleAsc"].selected').waitFor()
    await page.locator('.el-pagination__total', { hasText: '共 40 条' }).waitFor()
  })

  it('deletes a resource after confirmation and the total drops', async () => {
    await openMain()
    const card = page.locator('.content-style1', { hasText: '测试影片 39' })
    await card.click({ button: 'right' })
    await page.locator('.content-menu .menu-item', { hasText: '删除' }).click()
    const box = page.locator('.el-message-box')
    await box.waitFor()
    assert.equal((await box.locator('.el-message-box__message').textContent()).trim(), '确定要删除【测试影片 39】吗？')
    await screenshot(page, 'main-view-delete-confirm')
    await box.locator('button', { hasText: 'OK' }).click()
    await page.locator('.el-message--success', { hasText: '删除成功' }).waitFor()
    await page.locator('.el-pagination__total', { hasText: '共 39 条' }).waitFor()
    const left = await api(server.base, 'POST', '/resource/dataList', {
      page: 1, limit: 50, fetchCount: true, filesBasesId: filesBase.id, searchData: {},
    })
    assert.equal(left.total, 39)
    assert.ok(!left.dataList.some((r) => r.title === '测试影片 39'))
  })

  it('shows the main view for a client route that does not exist', async () => {
    await openMain()
    await page.evaluate(() => {
      history.pushState({}, '', '/no/such/view')
      dispatchEvent(new PopStateEvent('popstate'))
    })
    await page.waitForURL(server.base + '/')
    await page.locator('.header .logo-name').waitFor()
  })

  // The server's answer to an edit becomes the selected resource, also when the card edited from
  // its right-click menu was not the selected one.
  for (const [item, save] of [
    ['编辑', async () => {
      const form = page.locator('.el-drawer.resource-form')
      await form.locator('.title-input input').fill('改过名的影片')
      await form.getByRole('button', { name: '提交' }).click()
      return '改过名的影片'
    }],
    ['打标签', async () => {
      await page.locator('.resource-set-tag').getByRole('button', { name: '提交' }).click()
    }],
  ]) {
    it(`selects the resource saved from a card's "${item}"`, async () => {
      await openMain()
      const shownTitle = page.locator('.details-side .details .title')
      const first = (await page.locator('.content-style1 .title').first().textContent()).trim()
      await shownTitle.filter({ hasText: first }).waitFor()
      const card = page.locator('.content-style1').nth(2)
      const title = (await card.locator('.title').textContent()).trim()
      await card.click({ button: 'right' })
      await page.locator('.content-menu .menu-item', { hasText: item }).click()
      const saved = (await save()) ?? title
      await shownTitle.filter({ hasText: saved }).waitFor()
      await page.locator('.content-style1.selected', { hasText: saved }).waitFor()
    })
  }

  for (const [mode, selector] of [
    ['coverPoster', '.content-style1'],
    ['coverPosterBox', '.content-style2'],
    ['coverPosterWaterfall', '.layout-waterfall .tile'],
    ['shortVideo', '.layout-short-video .tile'],
    ['table', '.layout-table .el-table__body tr'],
  ]) {
    it(`renders the layout ${mode}`, async () => {
      await setDisplayConfig(server.base, filesBase.id, { resourcesShowMode: mode, pageLimit: 12 })
      await openMain()
      await page.locator(`.layout-${mode}`).waitFor()
      await page.waitForFunction((s) => document.querySelectorAll(s).length === 12, selector)
      assert.equal(await page.locator('.el-pagination__total').textContent(), '共 39 条')
      await screenshot(page, `layout-${mode}`)
    })
  }

  // the cards of a layout share one menu: it must act on the card right-clicked last
  for (const [mode, selector] of [
    ['coverPoster', '.content-style1'],
    ['coverPosterBox', '.content-style2'],
    ['coverPosterWaterfall', '.layout-waterfall .tile'],
    ['shortVideo', '.layout-short-video .tile'],
  ]) {
    it(`the right-click menu of layout ${mode} acts on the card right-clicked`, async () => {
      await setDisplayConfig(server.base, filesBase.id, { resourcesShowMode: mode, pageLimit: 12 })
      await openMain()
      const cards = page.locator(selector)
      await waitForCount(cards, 12)
      const titleOf = (card) => card.evaluate((el) => (el.matches('[title]') ? el : el.querySelector('.title')).getAttribute('title'))
      const [second, third] = [await titleOf(cards.nth(1)), await titleOf(cards.nth(2))]
      assert.notEqual(second, third)
      const menu = page.locator('.content-menu')
      await cards.nth(1).click({ button: 'right' })
      await menu.locator('.menu-title', { hasText: second }).waitFor()
      await page.locator('.el-pagination__total').click()
      await menu.waitFor({ state: 'detached' })
      await cards.nth(2).click({ button: 'right' })
      await menu.locator('.menu-title', { hasText: third }).waitFor()
      await waitForCount(menu, 1)
      await menu.locator('.menu-item', { hasText: '删除' }).click()
      const box = page.locator('.el-message-box')
      await box.waitFor()
      assert.equal((await box.locator('.el-message-box__message').textContent()).trim(), `确定要删除【${third}】吗？`)
      await box.locator('button', { hasText: 'Cancel' }).click()
      await box.waitFor({ state: 'hidden' })
    })
  }

  // A waterfall laid out again (once its covers have loaded, or at a new width) can end shorter
  // than where its scroller stood: the browser moves the scroller back to the new end, which is
  // no scroll of the user's and keeps the menu open.
  it('keeps the right-click menu open when the waterfall is laid out again shorter than its scroll position', async () => {
    await setDisplayConfig(server.base, filesBase.id, { resourcesShowMode: 'shortVideo', pageLimit: 24 })
    await openMain()
    const scroller = page.locator('.layout-short-video .scroller')
    const listHeight = () => scroller.evaluate((box) => box.scrollHeight)
    await page.waitForFunction(() => {
      const tiles = [...document.querySelectorAll('.layout-short-video .waterfall-item')]
      return tiles.length === 24 && tiles.every((tile) => getComputedStyle(tile).visibility === 'visible' && tile.querySelector('img').complete)
    })
    // laid out for good: the height stays over the waterfall's own second pass
    for (let height = 0; height !== (height = await listHeight());) await new Promise((r) => setTimeout(r, 500))
    const end = await scroller.evaluate((box) => {
      box.scrollTop = box.scrollHeight
      return box.scrollTop
    })
    assert.ok(end > 0, 'the list scrolls')
    await pageSettled(page)
    const menu = page.locator('.content-menu')
    await page.locator('.layout-short-video .tile').last().click({ button: 'right' })
    await menu.waitFor()
    try {
      await page.setViewportSize({ width: 1100, height: 900 })
      await page.waitForFunction((end) => document.querySelector('.layout-short-video .scroller').scrollTop < end, end)
      await pageSettled(page)
      assert.equal(await menu.count(), 1, 'the menu is still open once the scroller is back at its new end')
    } finally {
      await page.setViewportSize({ width: 1440, height: 900 })
    }
    await page.locator('.el-pagination__total').click()
    await menu.waitFor({ state: 'detached' })
  })

  // The short-video layout makes the first item of a new list current while the waterfall has not
  // placed its tiles yet (they wait far below, hidden): nothing may scroll the list then, or the
  // scroll back once the tiles are placed closes a menu opened on one of them. The newest
  // resource, first in the list, has no cover: its tile has its size before any picture loads.
  it('leaves the list of layout shortVideo unscrolled when it comes after the layout, so a menu opened on it stays', async () => {
    await setDisplayConfig(server.base, filesBase.id, { resourcesShowMode: 'shortVideo', pageLimit: 12 })
    const uncovered = await api(server.base, 'POST', '/resource/create', {
      resource: { filesBases_id: filesBase.id, mode: 'movies', title: '无封面影片' },
    })
    try {
      const release = await holdRequests(page, '**/api/resource/dataList')
      try {
        await page.goto(server.base + '/')
        await page.locator('.layout-short-video').waitFor({ state: 'attached' })
        await page.evaluate(() => {
          window.__scrolled = []
          document.addEventListener('scroll', (event) => window.__scrolled.push(event.target.className ?? 'document'), true)
        })
      } finally {
        await release()
      }
      await mainViewStarted(page)
      await page.waitForFunction(() => {
        const tiles = [...document.querySelectorAll('.layout-short-video .waterfall-item')]
        return tiles.length === 12 && tiles.every((tile) => getComputedStyle(tile).visibility === 'visible')
      })
      const menu = page.locator('.content-menu')
      await page.locator('.layout-short-video .tile').nth(1).click({ button: 'right' })
      await menu.locator('.menu-item', { hasText: '删除' }).waitFor()
      await pageSettled(page)
      assert.deepEqual(await page.evaluate(() => window.__scrolled), [])
      assert.equal(await menu.count(), 1)
      await page.locator('.el-pagination__total').click()
      await menu.waitFor({ state: 'detached' })
    } finally {
      await api(server.base, 'DELETE', `/resource/delete/${uncovered.id}`)
    }
  })

  // Arrow keys move the current video from anywhere in the window but a text field.
  it('leaves the current video of layout shortVideo where it is for arrow keys typed in the search box', async () => {
    await setDisplayConfig(server.base, filesBase.id, { resourcesShowMode: 'shortVideo', pageLimit: 12 })
    await openMain()
    await waitForCount(page.locator('.layout-short-video .tile'), 12)
    const current = () => page.locator('.layout-short-video .tile.active').getAttribute('data-index')
    await page.locator('.layout-short-video .tile.active[data-index="0"]').waitFor()
    await page.keyboard.press('ArrowDown')
    await page.locator('.layout-short-video .tile.active[data-index="1"]').waitFor()
    const box = page.locator('.header .search input').first()
    await box.click()
    await page.keyboard.type('ab')
    for (const key of ['ArrowLeft', 'ArrowDown', 'ArrowRight', 'ArrowRight']) await page.keyboard.press(key)
    await pageSettled(page)
    assert.equal(await current(), '1')
    assert.equal(await box.inputValue(), 'ab')
    assert.equal(await box.evaluate((input) => input.selectionStart), 2, 'the caret moved in the box')
    await box.fill('')
  })
})
