// Opening on the server machine: the owner at the server machine opens a film with the machine's
// own application through the web client, while a page of another site that the owner visits
// cannot make the server open anything (an <img> pointing at the open route).
import assert from 'node:assert/strict'
import { chmodSync, existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { createServer } from 'node:http'
import { join } from 'node:path'
import { after, before, describe, it } from 'node:test'
import { api, defaultFilesBase, launchBrowser, setDisplayConfig, startServer } from './support.mjs'
import { createResource, mediaFolder } from './media.mjs'

const card = (page, title) => page.locator('.content-style1', { hasText: title })

// What the opener stand-in was asked to open, one line per run.
const openedLines = (log) => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : [])

async function waitForLines(log, count) {
  const deadline = Date.now() + 15000
  while (openedLines(log).length < count) {
    if (Date.now() > deadline) throw new Error(`the opener ran ${openedLines(log).length} times, not ${count}`)
    await new Promise((r) => setTimeout(r, 50))
  }
  return openedLines(log)
}

describe('open on the server machine', () => {
  let server
  let browser
  let page
  let folder
  let log
  let film
  let foreign

  before(async () => {
    folder = mediaFolder()
    log = join(folder, 'opened.txt')
    const opener = join(folder, 'opener.sh')
    writeFileSync(opener, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`)
    chmodSync(opener, 0o755)
    const episode = join(folder, 'film.mp4')
    writeFileSync(episode, 'not really a video')
    process.env.TROVIX_OPENER = opener  // the server started below runs it in place of xdg-open
    server = await startServer()
    delete process.env.TROVIX_OPENER
    const settings = await api(server.base, 'GET', '/app/getConfig')
    await api(server.base, 'PUT', '/app/setConfig', { ...settings, notAllowServerOpenFile: false })
    const filesBase = await defaultFilesBase(server.base)
    film = await createResource(server.base, filesBase.id, '服务器打开测试', 'movies', [episode])
    await setDisplayConfig(server.base, filesBase.id, { openResModeMovies: 'system' })
    // A page of another site: "localhost" is another site than "127.0.0.1" to the browser.
    foreign = createServer((req, res) => {
      res.writeHead(200, { 'Content-Type': 'text/html' })
      res.end(`<img src="${server.base}/api/play/open/resource/${film.id}">`)
    })
    await new Promise((r) => foreign.listen(0, 'localhost', r))
    browser = await launchBrowser()
    page = await browser.context.newPage()
  })

  after(async () => {
    await browser?.close()
    await server?.stop()
    foreign?.close()
    if (folder) rmSync(folder, { recursive: true, force: true })
  })

  it('opens the film with the machine\'s application from the web client', async () => {
    await page.goto(server.base + '/')
    await card(page, film.title).locator('.play-mark').click()
    await page.locator('.el-notification', { hasText: `正在打开资源 ${film.title} ...` }).waitFor()
    assert.deepEqual(await waitForLines(log, 1), [film.dramaSeries[0].src])
  })

  it('refuses the open route to a page of another site', async () => {
    const openUrl = `${server.base}/api/play/open/resource/${film.id}`
    const sent = page.waitForRequest((r) => r.url() === openUrl)
    await page.goto(`http://localhost:${foreign.address().port}/`)
    const request = await sent
    // The browser may withhold a refused image's answer from the page; either way it has come.
    const failed = page.waitForEvent('requestfailed', (r) => r === request).then(() => null)
    const answer = await Promise.race([request.response(), failed])
    if (answer) assert.equal(answer.status(), 401)
    // It came from this machine with an address for a host: only the browser's word that another
    // site sent it (Sec-Fetch-Site) keeps the opener from running.
    assert.equal(openedLines(log).length, 1, 'the opener ran only for the web client')
  })
})
