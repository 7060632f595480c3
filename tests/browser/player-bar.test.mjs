// The desktop players' control bar in the short-video layout, where the player gets half of the
// content's width: at every window size every control stays inside the bar, the time text on
// one line, and the bar keeps the height the player is laid out for; its picture-in-picture
// button shows only where the engine offers picture-in-picture.
import assert from 'node:assert/strict'
import { rmSync } from 'node:fs'
import { after, before, describe, it } from 'node:test'
import { createResource, makeClip, mediaFolder } from './media.mjs'
import { defaultFilesBase, launchBrowser, screenshot, setDisplayConfig, startServer } from './support.mjs'

describe('the control bar of the short-video layout', () => {
  let server
  let folder
  let browser

  before(async () => {
    server = await startServer()
    const filesBase = await defaultFilesBase(server.base)
    folder = mediaFolder()
    await createResource(server.base, filesBase.id, '短视频', 'movies', [makeClip(folder, 'thirty.mp4', { seconds: 30 })])
    await setDisplayConfig(server.base, filesBase.id, { resourcesShowMode: 'shortVideo' })
    browser = await launchBrowser()
  })

  after(async () => {
    await browser?.close()
    await server?.stop()
    if (folder) rmSync(folder, { recursive: true, force: true })
  })

  for (const [width, height] of [[1920, 1080], [1440, 900], [1280, 800], [1024, 768], [800, 600]]) {
    it(`keeps every control inside the bar at ${width}x${height}`, async () => {
      const page = await browser.context.newPage()
      try {
        await page.setViewportSize({ width, height })
        await page.goto(server.base + '/')
        await page.locator('.layout-short-video .play-controls .time', { hasText: '0:00 / 0:30' }).waitFor()
        // the layout settles after the first covers: wait for the state, then name what is wrong
        const wrong = () => page.evaluate(() => {
          const bar = document.querySelector('.layout-short-video .play-controls')
          const edges = bar.getBoundingClientRect()
          const problems = []
          if (Math.round(edges.height) !== 63) problems.push(`bar ${edges.height} px high`)
          const lines = document.createRange()
          lines.selectNodeContents(bar.querySelector('.time'))
          if (lines.getClientRects().length !== 1) problems.push('time text on several lines')
          const controls = [...bar.querySelectorAll('.bar-button, .time, .el-slider__runway')].filter((c) => c.checkVisibility())
          for (const control of controls) {
            const box = control.getBoundingClientRect()
            if (box.left < edges.left || box.right > edges.right || box.top < edges.top || box.bottom > edges.bottom)
              problems.push(`${control.title || control.className} outside (${Math.round(box.left - edges.left)}..${Math.round(box.right - edges.left)} of ${Math.round(edges.width)})`)
          }
          return problems
        })
        let problems = await wrong()
        const deadline = Date.now() + 15000
        while (problems.length && Date.now() < deadline) {
          await new Promise((r) => setTimeout(r, 100))
          problems = await wrong()
        }
        await screenshot(page, `short-video-bar-${width}x${height}`)
        if (problems.length) throw new Error(`${width}x${height}: ${problems.join('; ')}`)
      } finally {
        await page.close()
      }
    })
  }

  // The desktop window's engine (WebKitGTK) has no picture-in-picture: a page there sees none.
  const withoutPictureInPicture = () => Object.defineProperty(Document.prototype, 'pictureInPictureEnabled', { get: () => false })

  for (const [engine, setUp, shown] of [['with', null, 1], ['without', withoutPictureInPicture, 0]]) {
    it(`${shown ? 'shows' : 'hides'} the 画中画 button ${engine} picture-in-picture in the engine`, async () => {
      const page = await browser.context.newPage()
      try {
        if (setUp) await page.addInitScript(setUp)
        await page.goto(server.base + '/')
        const bar = page.locator('.layout-short-video .play-controls')
        await bar.locator('button[title="最大化"]').waitFor()
        assert.equal(await bar.locator('button[title="画中画"]').count(), shown)
      } finally {
        await page.close()
      }
    })
  }
})
