// The main view's start against a real server: what the first screen waits on (the application
// data, the files base, the first page) is asked for from the page's head before the client's
// script has loaded, once each; a repeat start sends the files base and first page it opened with
// last time beside the application data and uses them only while they are still the ones to ask
// for; an early request that failed is asked again by the client.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import {
  defaultFilesBase, holdRequests, launchBrowser, pageSettled, seedResources, setDisplayConfig, startServer, waitForCount,
  waitUntil,
} from './support.mjs'

const startPaths = [/\/api\/app\/data$/, /\/api\/filesBases\/info\//, /\/api\/resource\/dataList$/]

describe('start requests', () => {
  let server
  let filesBase

  before(async () => {
    server = await startServer()
    filesBase = await defaultFilesBase(server.base)
    await seedResources(server.base, filesBase.id, 40)
  })

  after(async () => {
    await server?.stop()
  })

  // The start's requests the page sends, in order: { kind, body }.
  function recordStart(page) {
    const sent = []
    page.on('request', (request) => {
      const kind = ['appData', 'filesBases', 'firstPage'][startPaths.findIndex((p) => p.test(request.url()))]
      if (kind) sent.push({ kind, body: request.postData() ? JSON.parse(request.postData()) : undefined })
    })
    return sent
  }
  const kinds = (sent) => sent.map((r) => r.kind)
  // The driver reports each request on its own, and not always in the order they left: a test
  // waits until every one it expects has been reported before it compares.
  const allAskedFor = (sent) => ['appData', 'filesBases', 'firstPage'].every((kind) => kinds(sent).includes(kind))

  async function listShown(page, count) {
    await waitForCount(page.locator('.content-style1'), count)
    await page.locator('.content-style1 img').first().waitFor()
    await pageSettled(page)
  }

  // Runs `test` with a page of a fresh profile; `returning`: after one start of the main view.
  async function withPage(test, { returning = false } = {}) {
    const browser = await launchBrowser()
    try {
      const page = await browser.context.newPage()
      if (returning) {
        await page.goto(server.base + '/')
        await listShown(page, 32)
        await page.goto('about:blank')
      }
      await test(page)
    } finally {
      await browser.close()
    }
  }

  it('asks for the application data, files base and first page before the client script has loaded, once each', async () => {
    await withPage(async (page) => {
      const sent = recordStart(page)
      const release = await holdRequests(page, '**/assets/index-*.js')
      try {
        await page.goto(server.base + '/', { waitUntil: 'commit' })
        await waitUntil(() => allAskedFor(sent), 'the start\'s requests sent while the script is held')
        assert.deepEqual(kinds(sent), ['appData', 'filesBases', 'firstPage'])
      } finally {
        await release()
      }
      await listShown(page, 32)
      assert.deepEqual(kinds(sent), ['appData', 'filesBases', 'firstPage'], 'the client took the answers instead of asking again')
      assert.deepEqual(
        { ...sent[2].body, searchData: undefined },
        { fetchCount: true, page: 1, limit: 32, filesBasesId: filesBase.id, searchData: undefined },
      )
    })
  })

  it('sends the last start\'s files base and first page beside the application data on a repeat start', async () => {
    await withPage(async (page) => {
      const sent = recordStart(page)
      const release = await holdRequests(page, '**/api/app/data')
      try {
        await page.goto(server.base + '/', { waitUntil: 'commit' })
        await waitUntil(() => allAskedFor(sent), 'the files base and first page sent while the application data is held')
        assert.deepEqual(kinds(sent).sort(), ['appData', 'filesBases', 'firstPage'])
      } finally {
        await release()
      }
      await listShown(page, 32)
      assert.deepEqual(kinds(sent).sort(), ['appData', 'filesBases', 'firstPage'], 'each asked for once')
    }, { returning: true })
  })

  it('asks for the first page again when the page size changed since the last start', async () => {
    await withPage(async (page) => {
      await setDisplayConfig(server.base, filesBase.id, { pageLimit: 20 })
      try {
        const sent = recordStart(page)
        await page.goto(server.base + '/')
        await listShown(page, 20)
        await page.locator('.el-pagination__total', { hasText: '共 40 条' }).waitFor()
        const limits = sent.filter((r) => r.kind === 'firstPage').map((r) => r.body.limit)
        assert.deepEqual(limits, [32, 20], 'the last start\'s page, then the one the settings ask for')
      } finally {
        await setDisplayConfig(server.base, filesBase.id, {})
      }
    }, { returning: true })
  })

  it('asks again itself when an early request failed', async () => {
    await withPage(async (page) => {
      const sent = recordStart(page)
      let failed = 0
      await page.route('**/api/app/data', async (route) => {
        if (failed++ === 0) await route.fulfill({ status: 500, body: 'busy' })
        else await route.continue()
    })
    await page.goto(server.base + '/')
    await listShown(page, 32)
    assert.deepEqual(kinds(sent), ['appData', 'appData', 'filesBases', 'firstPage'])
    assert.equal(await page.locator('.el-message--error').count(), 0, 'no failure shown')
    })
  })
})
