// Opening and playing: the open logic by mode, the movie page's player with its subtitle, the
// video-caller prompt, opening on the server, the phone player and the player dialog.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import {
  api, coverDataUrl, defaultFilesBase, holdRequests, iPhoneAgent, launchBrowser, pageSettled, pressPhoneProgressBar, screenshot,
  setDisplayConfig, startServer, waitForCount, waitUntil,
} from './support.mjs'
import {
  createResource, isEnvelopeAnswer, isVideoAnswer, makeClip, makePictures, mediaFolder, routeAnswers, writeSubRip,
} from './media.mjs'
import { rmSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'

const card = (page, title) => page.locator('.content-style1', { hasText: title })

// How long the page may take to reach a state that needs the server's answers: a server built
// with the sanitizers, on a machine busy with other tests, answers many times slower (a live
// transcode's first frame among them).
const slowMachine = 90000

// milliseconds from the play click until the video's time moves past 0, once the player holds
// the episode's own stream (a chosen episode's source comes after its play facts: until then the
// element still plays the episode before)
async function playAndTime(page, episodeId) {
  await page.waitForFunction(
    (id) => {
      const video = document.querySelector('video')
      return video?.currentSrc.includes(`/api/video/mp4/${id}/`) && video.readyState >= 1
    },
    episodeId,
    { timeout: slowMachine },
  )
  const started = Date.now()
  await page.locator('.play-controls button[title="播放"]').click()
  await page.waitForFunction(() => document.querySelector('video').currentTime > 0, null, { timeout: slowMachine, polling: 10 })
  return Date.now() - started
}

describe('open and play', () => {
  let server
  let browser
  let page
  let folder
  let filesBase
  let film
  let secondFilm
  let linkFilm
  let oddFilm
  let mp4Route = false
  let openRoute = false
  const requests = []
  const logs = []

  before(async () => {
    server = await startServer()
    filesBase = await defaultFilesBase(server.base)
    folder = mediaFolder()
    const raw = makeClip(folder, 'raw.mp4')
    writeSubRip(raw, '默认字幕测试')
    const transcoded = makeClip(folder, 'transcoded.mp4', { codec: 'mpeg4' })
    film = await createResource(server.base, filesBase.id, '播放测试影片', 'movies', [raw, transcoded])
    secondFilm = await createResource(server.base, filesBase.id, '第二部影片', 'movies', [transcoded])
    linkFilm = await createResource(server.base, filesBase.id, '网盘资源', 'netDisk', [raw])
    oddFilm = await createResource(server.base, filesBase.id, '未知模式资源', 'music', [raw])
    mp4Route = await routeAnswers(`${server.base}/api/video/mp4/${film.dramaSeries[0].id}/v.mp4`, isVideoAnswer)
    openRoute = await routeAnswers(`${server.base}/api/play/open/dramaSeries/none`, isEnvelopeAnswer)
    browser = await launchBrowser()
    await freshPage()
  })

  // A page of its own for what follows the hand-over to an external link handler.
  async function freshPage() {
    await page?.close()
    page = await browser.context.newPage()
    page.on('request', (request) => requests.push(request.url()))
    page.on('console', (message) => logs.push(message.text()))
  }

  after(async () => {
    await browser?.close()
    await server?.stop()
    if (folder) rmSync(folder, { recursive: true, force: true })
  })

  // Records the text of every notification added to the page from now on, in order.
  async function notificationsShown(page) {
    await page.evaluate(() => {
      window.__notificationTexts = []
      new MutationObserver((records) => {
        for (const node of records.flatMap((r) => [...r.addedNodes])) {
          if (node.nodeType !== 1) continue
          const found = node.matches('.el-notification') ? [node] : [...node.querySelectorAll('.el-notification')]
          for (const n of found) window.__notificationTexts.push(n.textContent.trim())
        }
      }).observe(document.body, { childList: true, subtree: true })
    })
    return () => page.evaluate(() => window.__notificationTexts)
  }

  async function mainViewWith(config) {
    await setDisplayConfig(server.base, filesBase.id, config)
    await page.goto(server.base + '/')
    await card(page, film.title).waitFor()
  }

  it('play mark opens /play/movies/<rid>/<eid> and records the play with the first episode', async () => {
    await mainViewWith({})
    requests.length = 0
    await card(page, film.title).locator('.play-mark').click()
    const episode = film.dramaSeries[0].id
    await page.waitForURL(`${server.base}/play/movies/${film.id}/${episode}`)
    await waitUntil(() => requests.includes(`${server.base}/api/play/update/${film.id}?dramaSeriesId=${episode}`), 'play record sent')
    await page.locator('.play-controls').waitFor()
    await page.getByText('版号、番号、刊号').count()
  })

  it('plays the raw episode with the "默认字幕" track showing', async (t) => {
    if (!mp4Route) return t.skip('route GET /api/video/mp4/:id/v.mp4 is not on this server (branch media1 not merged)')
    const ms = await playAndTime(page, film.dramaSeries[0].id)
    console.log(`# first frame, raw MP4: ${ms} ms from the play click`)
    await page.waitForFunction(
      () => {
        // the desktop player keeps its own text tracks (no native ones)
        const tracks = document.querySelector('div.video-js').player.textTracks()
        return Array.from({ length: tracks.length }, (_, i) => tracks[i]).some(
          (tr) => tr.label === '默认字幕' && tr.language === 'zh' && tr.mode === 'showing',
        )
      },
      null,
      { timeout: 5000 },
    )
    const before = await page.evaluate(() => document.querySelector('video').currentTime)
    await page.waitForFunction((t) => document.querySelector('video').currentTime > t, before, { timeout: 15000 })
    await screenshot(page, 'play-movies-raw')
  })

  // The raw episode still plays: the one chosen follows at once, without a further click.
  it('plays the episode that needs the transcode, chosen while another plays', async (t) => {
    if (!mp4Route) return t.skip('route GET /api/video/mp4/:id/v.mp4 is not on this server (branch media1 not merged)')
    assert.equal(await page.evaluate(() => document.querySelector('video').paused), false)
    requests.length = 0
    const started = Date.now()
    await page.locator('.drama-series .episode').nth(1).click()
    await waitUntil(() => requests.some((u) => u.includes(`/api/play/update/${film.id}?dramaSeriesId=${film.dramaSeries[1].id}`)), 'play record sent')
    await page.waitForFunction(
      (id) => {
        const video = document.querySelector('video')
        return video?.currentSrc.includes(`/api/video/mp4/${id}/`) && !video.paused && video.currentTime > 0
      },
      film.dramaSeries[1].id,
      { timeout: slowMachine, polling: 10 },
    )
    console.log(`# first frame, transcoded: ${Date.now() - started} ms from choosing the episode`)
  })

  it('carries the volume to the next film', async () => {
    // the server sends unknown page paths to "/", so every play page is reached from the main view
    await mainViewWith({})
    await card(page, film.title).locator('.play-mark').click()
    await page.locator('.play-controls').waitFor()
    // the player keeps a volume only once its source has taken the stored one
    await page.waitForFunction(() => document.querySelector('video')?.readyState >= 1)
    await page.evaluate(() => (document.querySelector('video').volume = 0.3))
    await page.waitForFunction(() => localStorage.getItem('video-player-volume') === '0.3')
    await page.goBack()
    await card(page, secondFilm.title).locator('.play-mark').click()
    await page.waitForURL(`${server.base}/play/movies/${secondFilm.id}/${secondFilm.dramaSeries[0].id}`)
    await page.waitForFunction(() => Math.abs(document.querySelector('video')?.volume - 0.3) < 1e-6, null, { timeout: 10000 })
  })

  it('leaves no video element behind when the movie page is left', async () => {
    await page.goto(server.base + '/')
    await card(page, film.title).waitFor()
    await waitForCount(page.locator('video'), 0)
  })

  it('asks before the first cloud play, then goes straight to the logged link', async () => {
    await mainViewWith({ openResModeMovies: 'cloundPlay' })
    const link = `trovixvideoplay://${server.base}/api/video/mp4/${film.dramaSeries[0].id}/v.mp4`
    logs.length = 0
    await card(page, film.title).locator('.play-mark').click()
    const dialog = page.locator('.el-dialog', { hasText: '云播提示' })
    await dialog.waitFor()
    await dialog.getByText(`${server.base}/video_caller.zip`).waitFor()
    await dialog.getByText('不再提示').click()
    await dialog.getByRole('button', { name: '确定' }).click()
    await page.waitForFunction(() => localStorage.getItem('playCloudCheck') === 'true')
    assert.ok(logs.some((l) => l.includes('尝试打开云播放协议链接:') && l.includes(link)), logs.join('\n'))
    await dialog.waitFor({ state: 'hidden' })
    logs.length = 0
    await card(page, film.title).locator('.play-mark').click()
    await waitUntil(() => logs.some((l) => l.includes(link)), 'the link is logged')
    // the prompt would have opened before the link was tried
    assert.equal(await dialog.isVisible(), false)
  })

  it('opens on the server machine through the server and reports its refusal', async (t) => {
    if (!openRoute) return t.skip('route GET /api/play/open/resource/:id is not on this server (branch media1 not merged)')
    await freshPage()
    await mainViewWith({ openResModeMovies: 'system' })
    requests.length = 0
    const shown = await notificationsShown(page)
    await card(page, film.title).locator('.play-mark').click()
    await waitUntil(() => requests.includes(`${server.base}/api/play/open/resource/${film.id}?dramaSeriesId=${film.dramaSeries[0].id}`), 'open request sent')
    // the pending notice closes as soon as the refusal comes (the test server forbids opening
    // files on its machine), so both are read from the notifications as they were added
    await page.waitForFunction((title) => window.__notificationTexts.some((t) => t.includes(title) && !t.includes('正在打开资源')), film.title)
    const [pending, refusal] = await shown()
    assert.ok(pending.includes(`正在打开资源 ${film.title} ...`), pending)
    assert.ok(refusal.includes(film.title) && !refusal.includes('正在打开资源'), refusal)
  })

  it('ends on the main view with "未知的资源类型" for modes without a page', async () => {
    await mainViewWith({})
    for (const resource of [linkFilm, oddFilm]) {
      await card(page, resource.title).locator('.play-mark').click()
      await page.locator('.el-message', { hasText: '未知的资源类型' }).first().waitFor()
      assert.equal(new URL(page.url()).pathname, '/')
    }
  })
})

describe('player dialog', () => {
  let server
  let browser
  let page
  let folder
  let film
  let otherFilm
  let lostFilm
  const streams = []

  before(async () => {
    server = await startServer()
    const filesBase = await defaultFilesBase(server.base)
    folder = mediaFolder()
    const clip = makeClip(folder, 'clip.mp4', { seconds: 4 })
    film = await createResource(server.base, filesBase.id, '播放测试影片', 'movies', [clip])
    otherFilm = await createResource(server.base, filesBase.id, '另一部影片', 'movies', [clip])
    lostFilm = await createResource(server.base, filesBase.id, '文件已删的影片', 'movies', ['/nowhere/a.mp4'])
    await setDisplayConfig(server.base, filesBase.id, { openResModeMovies_SoftType: 'dialog' })
    browser = await launchBrowser()
    page = await browser.context.newPage()
    page.on('request', (request) => {
      if (request.url().includes('/api/video/mp4/')) streams.push(request.url())
    })
    await page.goto(server.base + '/')
    await card(page, film.title).waitFor()
  })

  after(async () => {
    await browser?.close()
    await server?.stop()
    if (folder) rmSync(folder, { recursive: true, force: true })
  })

  // Opens a film from its card. An opening may end with an error message over the cards, coming
  // whenever the server answers (late on a busy machine). A pointer click can land on one that
  // slides in at that moment and open nothing, so the click goes to the play mark itself, as the
  // user's would once the messages have gone.
  const openFromCard = (title) => card(page, title).locator('.play-mark').dispatchEvent('click')

  it('keeps one player in the dialog over 20 openings and silences it on close', async () => {
    for (let i = 0; i < 20; i++) {
      await openFromCard(film.title)
      const dialog = page.locator('.video-play-dialog')
      await dialog.waitFor({ timeout: slowMachine }).catch((error) => {
        throw new Error(`opening ${i + 1}: ${error.message}`)
      })
      await dialog.locator('.dialog-title', { hasText: film.title }).waitFor({ timeout: slowMachine })
      await dialog.locator('button[title="关闭"]').dispatchEvent('click')
      await dialog.waitFor({ state: 'hidden' })
    }
    await waitForCount(page.locator('video'), 1)
    const state = await page.evaluate(() => {
      const video = document.querySelector('video')
      return { paused: video.paused, source: video.currentSrc }
    })
    assert.deepEqual(state, { paused: true, source: '' })
  })

  // The dialog's player as the page shows it, and the API addresses the page has asked for.
  const dialogState = () =>
    page.evaluate(() => ({
      title: document.querySelector('.video-play-dialog .dialog-title')?.textContent ?? '',
      source: document.querySelector('.video-play-dialog video')?.currentSrc ?? '',
      asked: window.__asked,
    }))

  const closeDialog = async () => {
    const dialog = page.locator('.video-play-dialog')
    await dialog.locator('button[title="关闭"]').dispatchEvent('click')
    await dialog.waitFor({ state: 'hidden' })
  }

  // What comes between the opening of `film`, whose resource answer is held back, and that answer.
  const meanwhile = [
    { name: 'a close', act: closeDialog, leavesDialogOpen: false },
    {
      name: 'the opening of another film',
      leavesDialogOpen: true,
      act: async () => {
        // the dialog may lie over the card as well: the user would drag it aside
        await openFromCard(otherFilm.title)
        await page.waitForFunction((episode) => document.querySelector('.video-play-dialog video')?.currentSrc.includes(episode),
          otherFilm.dramaSeries[0].id, { timeout: slowMachine })
      },
    },
  ]

  for (const step of meanwhile) {
    it(`drops the late answer of an opening followed by ${step.name}`, async () => {
      // the page's own record of what it asked for: a request sent while the page handles the
      // late answer is in it once the page has settled
      await page.evaluate(() => {
        if (!window.__asked) {
          const open = XMLHttpRequest.prototype.open
          XMLHttpRequest.prototype.open = function (method, url, ...rest) {
            window.__asked.push(String(url))
            return open.call(this, method, url, ...rest)
          }
        }
        window.__asked = []
      })
      const infoPath = `/api/resource/info/${film.id}`
      const release = await holdRequests(page, `**${infoPath}`)
      const sent = page.waitForRequest((request) => request.url().endsWith(infoPath), { timeout: slowMachine })
      await openFromCard(film.title)
      const held = await sent
      await step.act()
      const before = await dialogState()
      await release()
      await (await held.response()).finished()
      await pageSettled(page)
      const after = await dialogState()
      assert.equal(after.title, before.title)
      assert.equal(after.source, before.source)
      const playInfo = `/api/video/playInfo/${film.dramaSeries[0].id}`
      assert.deepEqual(after.asked.filter((url) => url.includes(playInfo)), [])
      if (step.leavesDialogOpen) await closeDialog()
    })
  }

  it('starts no stream for a dialog closed as the play facts come, over 20 openings', async () => {
    const playInfo = `/video/playInfo/${film.dramaSeries[0].id}`
    // The page itself closes the dialog in the turn after the episode's play facts come: after
    // the answer that gives the player its source and before the player has taken it.
    await page.evaluate((path) => {
      const open = XMLHttpRequest.prototype.open
      XMLHttpRequest.prototype.open = function (method, url, ...rest) {
        if (String(url).includes(path)) {
          this.addEventListener('load', () => setTimeout(() => document.querySelector('.video-play-dialog button[title="关闭"]').click()))
        }
        return open.call(this, method, url, ...rest)
      }
    }, playInfo)
    streams.length = 0
    for (let i = 0; i < 20; i++) {
      const answered = page.waitForResponse((response) => response.url().includes(playInfo), { timeout: slowMachine })
      await openFromCard(film.title)
      await answered
      await page.locator('.video-play-dialog').waitFor({ state: 'hidden', timeout: slowMachine })
    }
    await pageSettled(page)
    assert.deepEqual(streams, [])
    assert.equal(await page.evaluate(() => document.querySelector('.video-play-dialog video').currentSrc), '')
  })

  it('says once, in Chinese, that a film\'s file is missing, and takes the message away on close', async () => {
    const errors = page.locator('.el-message--error')
    await openFromCard(lostFilm.title)
    await errors.filter({ hasText: '视频文件不存在' }).waitFor({ timeout: slowMachine })
    await pageSettled(page)
    assert.deepEqual(await errors.allTextContents(), ['视频文件不存在（File not found）'])
    assert.deepEqual(streams.filter((url) => url.includes(lostFilm.dramaSeries[0].id)), [])
    await closeDialog()
    // the message leaves with the dialog instead of lying over the cards for its 5 s
    const staying = await page.evaluate(() => [...document.querySelectorAll('.el-message')].filter((m) => !m.className.includes('leave')).length)
    assert.equal(staying, 0)
  })
})

describe('open and play on a phone', () => {
  let server
  let browser
  let page
  let film

  before(async () => {
    server = await startServer()
    const filesBase = await defaultFilesBase(server.base)
    film = await createResource(server.base, filesBase.id, '手机播放', 'movies', ['/nowhere/a.mp4'])
    // the phone route is taken whatever the open mode
    await setDisplayConfig(server.base, filesBase.id, { openResModeMovies: 'system' })
    browser = await launchBrowser({ userAgent: iPhoneAgent })
    page = await browser.context.newPage()
    await page.setViewportSize({ width: 390, height: 844 })
  })

  after(async () => {
    await browser?.close()
    await server?.stop()
  })

  it('gets the phone movie page with the player\'s own controls', async () => {
    await page.goto(server.base + '/mobile')
    await page.locator('.content-style1', { hasText: film.title }).click()
    await page.waitForURL(`${server.base}/play/moviesMobile/${film.id}/${film.dramaSeries[0].id}`)
    await page.locator('.play-movies-mobile .video-js').waitFor()
    await page.locator('.video-js .vjs-control-bar').first().waitFor({ state: 'attached' })
    for (const heading of ['剧集', '基本信息', '标签']) await page.getByRole('heading', { name: heading }).waitFor()
    await waitForCount(page.locator('.play-controls'), 0)
    await screenshot(page, 'play-movies-mobile')
  })
})

describe('control bars of narrow and phone players', () => {
  let server
  let folder
  let filesBase
  let clip

  before(async () => {
    server = await startServer()
    filesBase = await defaultFilesBase(server.base)
    folder = mediaFolder()
    const path = makeClip(folder, 'thirty.mp4', { seconds: 30 })
    writeSubRip(path, '字幕在这一行')
    clip = await createResource(server.base, filesBase.id, '窄播放器', 'movies', [path])
  })

  after(async () => {
    await server?.stop()
    if (folder) rmSync(folder, { recursive: true, force: true })
  })

  it('keeps the time text on one line and every button on the bar in the short-video layout', async () => {
    await setDisplayConfig(server.base, filesBase.id, { resourcesShowMode: 'shortVideo' })
    const browser = await launchBrowser()
    try {
      const page = await browser.context.newPage()
      await page.goto(server.base + '/')
      await page.locator('.layout-short-video .play-controls .time', { hasText: '0:00 / 0:30' }).waitFor()
      await page.waitForFunction(() => {
        const bar = document.querySelector('.layout-short-video .play-controls')
        const edges = bar.getBoundingClientRect()
        const lines = document.createRange()
        lines.selectNodeContents(bar.querySelector('.time'))
        return lines.getClientRects().length === 1 && [...bar.querySelectorAll('.bar-button')].every((button) => {
          const box = button.getBoundingClientRect()
          return box.left >= edges.left && box.right <= edges.right
        })
      })
      await screenshot(page, 'short-video-control-bar')
    } finally {
      await browser.close()
    }
  })

  it('hides the phone bar with its time tool tip after a tap on the bar', async () => {
    await setDisplayConfig(server.base, filesBase.id, {})
    const browser = await launchBrowser({ userAgent: iPhoneAgent })
    try {
      const page = await browser.context.newPage()
      await page.setViewportSize({ width: 390, height: 844 })
      await page.goto(server.base + '/mobile')
      await page.locator('.content-style1', { hasText: clip.title }).click()
      await page.locator('.vjs-big-play-button').click()
      await page.waitForFunction(() => document.querySelector('video').currentTime > 0)
      await pressPhoneProgressBar(page, 0.3)
      // left alone while playing, the bar hides, and nothing of it stays over the subtitle line
      await page.waitForFunction(() => {
        const player = document.querySelector('div.video-js')
        const seen = (element) => element.checkVisibility({ opacityProperty: true, visibilityProperty: true })
        return player.classList.contains('vjs-user-inactive') && player.classList.contains('vjs-playing') &&
          ![...player.querySelectorAll('.vjs-control-bar, .vjs-time-tooltip, .vjs-mouse-display')].some(seen)
      })
      await screenshot(page, 'phone-bar-hidden-after-tap')
    } finally {
      await browser.close()
    }
  })
})

describe('short-video layout over resources that are no videos', () => {
  let server
  let browser
  let folder
  const titles = ['一本漫画', '一组图片', '一组文件']

  before(async () => {
    server = await startServer()
    const filesBase = await defaultFilesBase(server.base)
    folder = mediaFolder()
    const pictures = makePictures(folder, '图', 3)
    const file = join(folder, '说明.txt')
    writeFileSync(file, '文字')
    for (const [index, mode, src] of [[0, 'comic', pictures], [1, 'atlas', pictures], [2, 'files', file]]) {
      await api(server.base, 'POST', '/resource/create', {
        resource: { filesBases_id: filesBase.id, mode, title: titles[index], coverPosterWidth: 150, coverPosterHeight: 210 },
        photoBase64: coverDataUrl(index + 1),
        performers: [],
        directors: [],
        tags: [],
        dramaSeries: [{ id: '', src }],
      })
    }
    await setDisplayConfig(server.base, filesBase.id, { resourcesShowMode: 'shortVideo' })
    browser = await launchBrowser()
  })

  after(async () => {
    await browser?.close()
    await server?.stop()
    if (folder) rmSync(folder, { recursive: true, force: true })
  })

  it('shows the cover of each with a note, and asks for no video', async () => {
    const page = await browser.context.newPage()
    const asked = []
    page.on('request', (request) => {
      if (request.url().includes('/api/video/')) asked.push(request.url())
    })
    await page.goto(server.base + '/')
    const layout = page.locator('.layout-short-video')
    const shown = []
    for (let i = 0; i < titles.length; i++) {
      if (i > 0) await layout.getByRole('button', { name: '下一个' }).click()
      const cover = layout.locator('.player .cover-instead')
      await cover.locator('.note', { hasText: '不是视频' }).waitFor()
      // the cover of the item made current, loaded
      await page.waitForFunction((index) => {
        const image = document.querySelector('.layout-short-video .cover-instead img')
        const tile = document.querySelector(`.layout-short-video [data-index="${index}"] img`)
        return image?.complete && image.naturalWidth > 0 && image.getAttribute('src') === tile?.getAttribute('src')
      }, i)
      shown.push(await cover.locator('img').getAttribute('src'))
    }
    await pageSettled(page)
    assert.equal(new Set(shown).size, titles.length)
    assert.deepEqual(asked, [])
    assert.equal(await page.locator('.el-message--error').count(), 0)
    await screenshot(page, 'short-video-cover-instead')
  })
})
