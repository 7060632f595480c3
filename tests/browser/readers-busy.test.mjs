// The picture-set reader over 30 large progressive pictures while every core is busy: each
// thumbnail decode costs so much memory that only a few fit the server's decode budget at once,
// and the tiles the browser asks six at a time must still all arrive, none of them refused (from
// this machine, which has every media turn, only the decode budget could refuse them).
import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import { linkSync, mkdirSync, rmSync } from 'node:fs'
import { availableParallelism } from 'node:os'
import { join } from 'node:path'
import { after, before, describe, it } from 'node:test'
import { defaultFilesBase, launchBrowser, startServer, waitUntil } from './support.mjs'
import { createResource, mediaFolder } from './media.mjs'

// 30 names of one progressive 8000x6000 JPEG of colour noise (slow to decode, 288 MB of
// coefficients while it decodes).
function makeLargePictures(parent) {
  const folder = join(parent, 'large')
  mkdirSync(folder)
  const raw = join(parent, 'noise.ppm')
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=gray:s=8000x6000,noise=alls=60:allf=t',
    '-frames:v', '1', '-pix_fmt', 'rgb24', raw])
  const first = join(folder, '01.jpg')
  execFileSync('vips', ['copy', raw, `${first}[interlace,Q=85]`])
  rmSync(raw)
  for (let i = 2; i <= 30; i++) linkSync(first, join(folder, `${String(i).padStart(2, '0')}.jpg`))
  return folder
}

// A busy loop on every core, until stopped.
function busyCores() {
  const loops = Array.from({ length: availableParallelism() }, () =>
    spawn(process.execPath, ['-e', 'for (;;) {}'], { stdio: 'ignore' }),
  )
  return () => loops.forEach((loop) => loop.kill('SIGKILL'))
}

describe('readers with busy cores', () => {
  let server
  let browser
  let folder
  let atlas

  before(async () => {
    server = await startServer()
    const filesBase = await defaultFilesBase(server.base)
    folder = mediaFolder()
    atlas = await createResource(server.base, filesBase.id, '大图集', 'atlas', [makeLargePictures(folder)])
    browser = await launchBrowser()
  })

  after(async () => {
    await browser?.close()
    await server?.stop()
    if (folder) rmSync(folder, { recursive: true, force: true })
  })

  it('shows all 30 thumbnails of large progressive pictures', async () => {
    const page = await browser.context.newPage()
    const statuses = []
    page.on('response', (answer) => {
      if (answer.url().includes('/api/files/image/')) statuses.push(answer.status())
    })
    const stopBusy = busyCores()
    try {
      await page.goto(server.base + '/')
      await page.locator('.content-style1', { hasText: atlas.title }).locator('.play-mark').click()
      await page.waitForURL(new RegExp(`/play/atlas/${atlas.id}/`))
      await page.getByText('Total: 30').waitFor()
      // Every tile settles: loaded, or failed for good.
      const tiles = () =>
        page.evaluate(() => {
          const all = [...document.querySelectorAll('img.tile')]
          return { count: all.length, settled: all.filter((img) => img.complete).length, shown: all.filter((img) => img.complete && img.naturalWidth > 0).length }
        })
      await waitUntil(async () => {
        const t = await tiles()
        return t.count === 30 && t.settled === 30
      }, 'every tile settled', 400000)
      const t = await tiles()
      console.log(`# answers: ${statuses.length}, of them 503: ${statuses.filter((s) => s === 503).length}`)
      assert.equal(t.shown, 30, `${t.shown} of 30 tiles show their picture`)
      assert.ok(statuses.every((s) => s === 200), `answers: ${statuses.join(' ')}`)
    } finally {
      stopBusy()
      await page.close()
    }
  })
})
