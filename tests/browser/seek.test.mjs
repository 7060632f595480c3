// Seeking in an episode the server transcodes live (MPEG-4/AC-3 in MKV), in the movie page's
// player on desktop (the client's own control bar) and on a phone (the player's control bar),
// and in the player dialog: the whole duration shows at load, a seek forward or back plays from
// the chosen second, also one made before any stream has come, each seek asks for one stream,
// and the subtitle line follows every seek.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { rmSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { after, before, describe, it } from 'node:test'
import { createResource, mediaFolder } from './media.mjs'
import {
  defaultFilesBase, holdRequests, iPhoneAgent, launchBrowser, pageSettled, pressPhoneProgressBar, screenshot,
  setDisplayConfig, startServer,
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


// A transcoded test film (MPEG-4 video, AC-3 sound) of `seconds`, `size` pixels.
function makeTranscodedFilm(path, { seconds = 60, size = '320x240', source = 'testsrc' } = {}) {
  execFileSync('ffmpeg', [
    '-nostdin', '-v', 'error', '-y', '-f', 'lavfi', '-i', `${source}=size=${size}:rate=25:duration=${seconds}`,
    '-f', 'lavfi', '-i', `sine=frequency=440:duration=${seconds}`, '-c:v', 'mpeg4', '-c:a', 'ac3', path,
  ])
  return path
}

// A server with one transcoded film, made by `make` in a folder of its own, for the cases of a
// describe: the returned record gets the server, the files base and the film's resource.
function serveFilm(title, make) {
  const film = {}
  let folder
  before(async () => {
    folder = mediaFolder()
    const clip = make(folder)
    film.server = await startServer()
    film.filesBase = await defaultFilesBase(film.server.base)
    film.resource = await createResource(film.server.base, film.filesBase.id, title, 'movies', [clip])
  })
  after(async () => {
    await film.server?.stop()
    if (folder) rmSync(folder, { recursive: true, force: true })
  })
  return film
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
    // the client's own bar is shown, and takes seeks, before playback starts
    seeksBeforeStart: true,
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
    // the player shows its bar once playback has started
    seeksBeforeStart: false,
    pressBar: (page, fraction) => pressPhoneProgressBar(page, fraction, { touch: true }),
  },
]

describe('seeking in a transcoded episode', () => {
  const film = serveFilm('sixty', (folder) => makeTranscodedFilm(join(folder, 'sixty.mkv')))

  // A click at 75 % of the bar before the first stream has come: the bar spans the episode's
  // duration from its play facts, the position shows 0:45 at once, and playback goes on from
  // there; with the first stream's answer held back (the seek never sees it) and without.
  for (const layout of layouts) {
    for (const held of [true, false]) {
      it(`plays from a seek made before the first stream came (${layout.name}, first stream ${held ? 'held back' : 'let through'})`, async () => {
        const browser = await launchBrowser({ userAgent: layout.userAgent, hasTouch: layout.hasTouch })
        let release = async () => {}
        try {
          const page = await browser.context.newPage()
          // the first stream only: the one a seek asks for carries "?start="
          if (held) release = await holdRequests(page, '**/api/video/mp4/*/v.mp4')
          const starts = []
          page.on('request', (request) => {
            const start = new URL(request.url()).searchParams.get('start')
            if (request.url().includes('/api/video/mp4/') && start) starts.push(Number(start))
          })
          const shown = async () => {
            const times = await page.evaluate(layout.times)
            return { current: seconds(times.current), duration: seconds(times.duration) }
          }
          await layout.open(page, film.server.base, film.resource.title)
          if (!layout.seeksBeforeStart) await layout.start(page)
          await until(async () => (await shown()).duration === 60, `${layout.name}: the duration before any stream`)
          await layout.pressBar(page, 0.75)
          await until(async () => Math.abs((await shown()).current - 45) <= 1, `${layout.name}: 0:45 shown after the click`)
          await screenshot(page, `seek-before-stream-${layout.name}${held ? '-held' : ''}`)
          if (layout.seeksBeforeStart) await layout.start(page)
          await until(async () => {
            const now = (await shown()).current
            return now >= 47 && now < 55
          }, `${layout.name}: playing on from 0:45`)
          assert.ok(starts.length > 0 && starts.every((start) => start >= 44 && start <= 46), `streams asked from ${starts}`)
        } finally {
          await release()
          await browser.close()
        }
      })
    }
  }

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
        await layout.open(page, film.server.base, film.resource.title)
        await page.waitForURL(film.server.base + layout.page(film.resource.id, film.resource.dramaSeries[0].id))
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

// Each seek in a transcoded episode asks for the stream from its target and for nothing else:
// the playing stream is never asked for again (the browser does so when the element itself is
// sought, a second transcode per seek). The film is large enough that the browser keeps no
// whole stream at hand, where such a seek would ask for none.
describe('one stream per seek', () => {
  const film = serveFilm('large', (folder) => makeTranscodedFilm(join(folder, 'large.mkv'), { size: '1280x720', source: 'testsrc2' }))

  const players = [
    { ...layouts[0], name: 'movie page, desktop', config: {} },
    { ...layouts[1], name: 'movie page, phone', config: {} },
    { ...layouts[0], name: 'player dialog', config: { openResModeMovies_SoftType: 'dialog' } },
  ]
  for (const player of players) {
    it(`asks for one stream per seek (${player.name})`, async () => {
      await setDisplayConfig(film.server.base, film.filesBase.id, player.config)
      const browser = await launchBrowser({ userAgent: player.userAgent, hasTouch: player.hasTouch })
      try {
        const page = await browser.context.newPage()
        const streams = []
        page.on('request', (request) => {
          if (request.url().includes('/api/video/mp4/')) streams.push(request.url())
        })
        const position = async () => seconds((await page.evaluate(player.times)).current)
        await player.open(page, film.server.base, film.resource.title)
        await until(async () => seconds((await page.evaluate(player.times)).duration) === 60, `${player.name}: duration`)
        await player.start(page)
        await until(async () => (await position()) >= 2, `${player.name}: playing`)
        for (const target of [45, 15, 30]) {
          const before = streams.length
          await player.pressBar(page, (target + 0.5) / 60)
          // three seconds of the new stream played: what the seek asked for has been asked
          await until(async () => {
            const now = await position()
            return now >= target + 3 && now < target + 10
          }, `${player.name}: playing on from ${target} s`)
          await pageSettled(page)
          const asked = streams.slice(before)
          assert.equal(asked.length, 1, `${player.name}, seek to ${target} s asked for ${asked.join(', ')}`)
          const start = Number(new URL(asked[0]).searchParams.get('start'))
          assert.ok(start >= target && start < target + 1.5, `${player.name}: a stream from ${start} s for ${target} s`)
        }
      } finally {
        await browser.close()
      }
    })
  }
})

// The lines the browser draws over the video for its own text tracks: the text of each cue box in
// the element's shadow tree, which only the debugging protocol reaches.
async function drawnLines(cdp) {
  const { root } = await cdp.send('DOM.getDocument', { depth: -1, pierce: true })
  const lines = []
  const textOf = (node) => (node.nodeType === 3 ? node.nodeValue : (node.children ?? []).map(textOf).join(''))
  const walk = (node) => {
    const attributes = node.attributes ?? []
    if (attributes.some((value, i) => i % 2 === 1 && value === '-webkit-media-text-track-display')) lines.push(textOf(node))
    for (const child of [...(node.children ?? []), ...(node.shadowRoots ?? [])]) walk(child)
  }
  walk(root)
  return lines
}

// The phone player's subtitle line (the browser's own text track) after tap-seeks in a transcoded
// episode: once the new stream plays a second past the target, the cue shown is the one due at
// the player's time, and it is the only line drawn (none of the lines the seeks interrupted stays
// on the picture); after a seek made while paused (also from the end) it shows without playing.
describe('subtitles after seeks on a phone', () => {
  const film = serveFilm('lines', (folder) => {
    const clip = makeTranscodedFilm(join(folder, 'lines.mkv'))
    // a line every two seconds, named by its number: "第N句" from 2N to 2N + 2 s
    const at = (second) => `00:00:${String(second).padStart(2, '0')},000`
    const lines = Array.from({ length: 30 }, (_, n) => `${n + 1}\n${at(2 * n)} --> ${at(2 * n + 2)}\n第${n}句\n`)
    writeFileSync(clip.replace(/\.mkv$/, '.srt'), lines.join('\n'))
    return clip
  })

  it('shows the line due at the new time after each of 10 tap-seeks', async () => {
    const browser = await launchBrowser({ userAgent: iPhoneAgent, hasTouch: true })
    try {
      const page = await browser.context.newPage()
      await page.setViewportSize({ width: 390, height: 844 })
      const phone = layouts[1]
      const cdp = await browser.context.newCDPSession(page)
      // the lines drawn become the active ones (a line the browser has just ended may still be
      // drawn for a moment; one left over from an earlier stream stays for good)
      const drawnAsActive = (what) => until(async () => {
        const [drawn, now] = [await drawnLines(cdp), await state()]
        return drawn.length === now.shown.length && drawn.every((line, i) => line === now.shown[i])
      }, `${what}: only the active line drawn`)
      await phone.open(page, film.server.base, film.resource.title)
      await phone.start(page)
      // the player's time, the lines the shown track has active, and the element's state
      const state = () => page.evaluate(() => {
        const video = document.querySelector('video')
        const track = [...video.textTracks].find((t) => t.mode === 'showing')
        return {
          time: document.querySelector('div.video-js').player.currentTime(),
          shown: [...(track?.activeCues ?? [])].map((cue) => cue.text),
          paused: video.paused,
          ended: video.ended,
        }
      })
      // the line due at `time`, or the one before it within the browser's update step
      const due = ({ time, shown }) => [time, time - 0.5].some((t) => shown.includes(`第${Math.floor(Math.max(0, t) / 2)}句`))
      await until(async () => (await state()).time > 1 && (await state()).shown.length > 0, 'playing with a line shown')
      const seeks = [
        [0.75, 'playing'], [0.25, 'playing'], [0.5, 'playing'], [0.35, 'paused'], [0.9, 'playing'],
        [0.1, 'playing'], [0.6, 'paused'], [0.97, 'playing'], [0.3, 'ended'], [0.45, 'playing'],
      ]
      for (const [fraction, how] of seeks) {
        if (how === 'paused') await page.evaluate(() => document.querySelector('video').pause())
        if (how === 'ended') {
          await until(async () => (await state()).ended, 'played to the end')
        }
        // whether the film plays to its end from here on (a seek near the end leaves a few
        // seconds, which a slow machine may take before its next tap)
        await page.evaluate(() => {
          const video = document.querySelector('video')
          window.endedBeforeSeek = video.ended
          video.addEventListener('ended', () => { window.endedBeforeSeek = true }, { once: true })
        })
        await phone.pressBar(page, fraction)
        const target = (await state()).time
        const what = `a seek to ${target.toFixed(1)} s (${how})`
        if (how === 'playing') {
          await until(async () => {
            const now = await state()
            // after a film that ended, a seek waits for play, as it does for a user
            if (now.paused && (await page.evaluate(() => window.endedBeforeSeek))) {
              // (a play that a new load interrupts is asked again on the next round)
              await page.evaluate(() => { document.querySelector('video').play().catch(() => {}) })
            }
            return now.time >= target + 1 && now.time < target + 8
          }, `${what}: playing a second on`)
          const now = await state()
          assert.ok(due(now), `${what}: at ${now.time.toFixed(2)} s the line shown is ${JSON.stringify(now.shown)}`)
          await drawnAsActive(what)
        } else {
          // paused at the target: the line due there shows, without playing
          await until(async () => {
            const now = await state()
            return now.paused && Math.abs(now.time - target) < 0.5 && due(now)
          }, `${what}: the line due at ${target.toFixed(1)} s, shown while paused`)
          await drawnAsActive(what)
          await page.evaluate(() => document.querySelector('video').play())
        }
      }
      await screenshot(page, 'phone-subtitles-after-seeks')
    } finally {
      await browser.close()
    }
  })
})
