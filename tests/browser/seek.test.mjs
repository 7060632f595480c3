// Seeking in an episode the server transcodes live (MPEG-4/AC-3 in MKV), in the movie page's
// player on desktop (the client's own control bar) and on a phone (the player's control bar):
// the whole duration shows at load, and a seek forward or back plays from the chosen second.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { rmSync } from 'node:fs'
import { join } from 'node:path'
import { after, before, describe, it } from 'node:test'
import { createResource, mediaFolder } from './media.mjs'
import {
  defaultFilesBase, holdRequests, iPhoneAgent, launchBrowser, pageSettled, pressPhoneProgressBar, screenshot, startServer,
} from './support.mjs'

// Waits until `check` holds, for at most 30 s.
async function until(check, what) {
  const deadline = Date.now() + 30000
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error(`timed out: ${what}`)
    await new Promise((r) => setTimeout(r, 100))
  }
}

// "m:ss" to seconds.
const seconds = (text) => {
  const match = /(\d+):(\d\d)/.exec(text ?? '')
  return match ? Number(match[1]) * 60 + Number(match[2]) : NaN
}


const layouts = [
  {
    name: 'desktop',
    userAgent: undefined,
    // the main view's card, then its play mark
    open: async (page, base, title) => {
      await page.goto(base + '/')
      await page.locator('.content-style1', { hasText: title }).locator('.play-mark').click()
    },
    page: (resource, episode) => `/play/movies/${resource}/${episode}`,
    // "current / duration" in the client's control bar
    times: () => {
      const [current, duration] = (document.querySelector('.play-controls .time')?.textContent ?? '').split('/')
      return { current, duration }
    },
    start: async (page) => page.locator('.play-controls button.play').click(),
    // the client's own bar is always shown
    pressBar: async (page, fraction) => {
      const bar = page.locator('.play-controls .progress .el-slider__runway')
      const box = await bar.boundingBox()
      await bar.click({ position: { x: box.width * fraction, y: box.height / 2 } })
    },
  },
  {
    name: 'phone',
    userAgent: iPhoneAgent,
    hasTouch: true,
    // the phone list's tile
    open: async (page, base, title) => {
      await page.goto(base + '/mobile')
      await page.locator('.content-style1', { hasText: title }).click()
    },
    page: (resource, episode) => `/play/moviesMobile/${resource}/${episode}`,
    times: () => ({
      current: document.querySelector('.vjs-current-time-display')?.textContent,
      duration: document.querySelector('.vjs-duration-display')?.textContent,
    }),
    start: async (page) => page.locator('.vjs-big-play-button').click(),
    pressBar: (page, fraction) => pressPhoneProgressBar(page, fraction, { touch: true }),
  },
]

describe('seeking in a transcoded episode', () => {
  let server
  let folder
  let resource

  before(async () => {
    folder = mediaFolder()
    const clip = join(folder, 'sixty.mkv')
    execFileSync('ffmpeg', [
      '-nostdin', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc=size=320x240:rate=25:duration=60',
      '-f', 'lavfi', '-i', 'sine=frequency=440:duration=60', '-c:v', 'mpeg4', '-c:a', 'ac3', clip,
    ])
    server = await startServer()
    const filesBase = await defaultFilesBase(server.base)
    resource = await createResource(server.base, filesBase.id, 'sixty', 'movies', [clip])
  })

  after(async () => {
    await server?.stop()
    if (folder) rmSync(folder, { recursive: true, force: true })
  })

  it('shows a seek made before any stream has come at its target at once (desktop)', async () => {
    const browser = await launchBrowser()
    try {
      const page = await browser.context.newPage()
      // no stream comes while the seek is made and shown: the paused player hears of none
      const release = await holdRequests(page, '**/api/video/mp4/**')
      const firstStream = page.waitForRequest((request) => request.url().endsWith('/v.mp4'))
      await layouts[0].open(page, server.base, resource.title)
      await firstStream
      // while the duration is unknown the bar spans 100 s: its middle is 50 s
      const bar = page.locator('.play-controls .progress .el-slider__runway')
      const box = await bar.boundingBox()
      const restarted = page.waitForRequest((request) => request.url().includes('/v.mp4?start='))
      await bar.click({ position: { x: box.width / 2, y: box.height / 2 } })
      await page.waitForFunction(() =>
        document.querySelector('.play-controls .time')?.textContent.trim() === '0:50 / 1:00' &&
        document.querySelector('.play-controls [role="slider"]')?.getAttribute('aria-valuenow') === '50')
      await screenshot(page, 'seek-before-stream-desktop')
      await release()
      assert.equal(new URL((await restarted).url()).searchParams.get('start'), '50.000')
    } finally {
      await browser.close()
    }
  })

  for (const layout of layouts) {
    it(`shows the whole duration and plays from every seek (${layout.name})`, async () => {
      const browser = await launchBrowser({ userAgent: layout.userAgent, hasTouch: layout.hasTouch })
      try {
        const page = await browser.context.newPage()
        const streams = []
        page.on('request', (request) => {
          if (request.url().includes('/api/video/mp4/')) streams.push(request.url())
        })
        const shown = async () => {
          const times = await page.evaluate(layout.times)
          return { current: seconds(times.current), duration: seconds(times.duration) }
        }
        await layout.open(page, server.base, resource.title)
        await page.waitForURL(server.base + layout.page(resource.id, resource.dramaSeries[0].id))
        // about 60 s at load, before anything played
        await until(async () => Math.abs((await shown()).duration - 60) <= 1, `${layout.name}: duration at load`)
        await layout.start(page)

        // Presses the bar half a second past `target`; waits until the position shown has passed
        // the target by a second of playing (and not by ten: a seek back starts from a later
        // position, which may still show when the click has not yet been taken). A stream asked
        // for by the seek starts there; a seek into what the playing stream has already brought
        // (a short clip transcodes fast) asks for none.
        const seekTo = async (target) => {
          const streamsBefore = streams.length
          await layout.pressBar(page, (target + 0.5) / 60)
          await until(async () => {
            const now = (await shown()).current
            return now >= target + 1 && now < target + 10
          }, `${layout.name}: playing between ${target + 1} and ${target + 10} s after a seek to ${target} s`)
          // the page's request events reach this process on a channel of their own, possibly
          // after the position read above: wait for the newest stream asked for
          await pageSettled(page)
          if (streams.length === streamsBefore) return
          const newestStart = () => Number(new URL(streams.at(-1)).searchParams.get('start'))
          await until(() => newestStart() >= target && newestStart() < target + 1.5,
            `${layout.name}: a stream from ${target} s`)
        }
        await seekTo(45)
        await seekTo(10)
        await screenshot(page, `seek-${layout.name}`)
      } finally {
        await browser.close()
      }
    })
  }
})
