// Chromium plays episodes through GET /api/video/mp4/:dramaSeriesId/v.mp4: one sent as it is in
// byte ranges (H.264/AAC MP4) and one transcoded live (MPEG-4/AC-3 MKV).
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before, describe, it } from 'node:test'
import { api, defaultFilesBase, launchBrowser, screenshot, startServer } from './support.mjs'

function makeClip(file, vcodec, acodec, extra = []) {
  execFileSync('ffmpeg', [
    '-nostdin', '-v', 'error', '-y',
    '-f', 'lavfi', '-i', 'testsrc=size=320x240:rate=25', '-f', 'lavfi', '-i', 'sine=frequency=440:sample_rate=48000',
    '-t', '8', '-c:v', vcodec, ...(vcodec === 'libx264' ? ['-pix_fmt', 'yuv420p'] : []), '-c:a', acodec, ...extra, file,
  ])
}

describe('video playback through the MP4 route', () => {
  let server
  let browser
  let page
  let clips
  const episodes = {}
  const answers = []

  before(async () => {
    clips = mkdtempSync(join(tmpdir(), 'trovix-clips-'))
    makeClip(join(clips, 'raw.mp4'), 'libx264', 'aac', ['-movflags', '+faststart'])
    makeClip(join(clips, 'transcoded.mkv'), 'mpeg4', 'ac3')
    server = await startServer()
    const filesBase = await defaultFilesBase(server.base)
    for (const name of ['raw.mp4', 'transcoded.mkv']) {
      const created = await api(server.base, 'POST', '/resource/create', {
        resource: { filesBases_id: filesBase.id, mode: 'movies', title: name },
        dramaSeries: [{ src: join(clips, name) }],
      })
      episodes[name] = created.dramaSeries[0].id
    }
    browser = await launchBrowser()
    page = await browser.context.newPage()
    page.on('response', async (response) => {
      if (response.url().includes('/api/video/mp4/')) {
        answers.push({ url: response.url(), status: response.status(), range: await response.headerValue('content-range') })
      }
    })
    await page.goto(server.base + '/')
  })

  after(async () => {
    await browser?.close()
    await server?.stop()
    if (clips) rmSync(clips, { recursive: true, force: true })
  })

  // Plays the episode in a <video> element until it passes 3 s; gives what the element saw.
  async function play(episodeId) {
    return page.evaluate(async (src) => {
      document.body.innerHTML = ''
      const video = document.createElement('video')
      video.muted = true
      video.style.width = '320px'
      document.body.appendChild(video)
      const outcome = new Promise((resolve) => {
        const timer = setTimeout(() => resolve({ ok: false, why: 'timeout' }), 30000)
        video.addEventListener('timeupdate', () => {
          if (video.currentTime > 3) {
            clearTimeout(timer)
            resolve({ ok: true })
          }
        })
        video.addEventListener('error', () => {
          clearTimeout(timer)
          resolve({ ok: false, why: `error ${video.error?.code} ${video.error?.message}` })
        })
      })
      video.src = src
      await video.play().catch(() => {})
      const result = await outcome
      return { ...result, currentTime: video.currentTime, width: video.videoWidth, height: video.videoHeight }
    }, `/api/video/mp4/${episodeId}/v.mp4`)
  }

  for (const name of ['raw.mp4', 'transcoded.mkv']) {
    it(`plays ${name} past 3 seconds`, async () => {
      answers.length = 0
      const result = await play(episodes[name])
      assert.ok(result.ok, `${name}: ${JSON.stringify(result)}`)
      // Chromium asks with "Range: bytes=0-": the file answers with its byte range, the live
      // transcode with 200 and no range (a stream from the start), which Chromium plays.
      const first = answers.find((a) => a.url.includes(episodes[name]))
      assert.equal(first?.status, name === 'transcoded.mkv' ? 200 : 206, JSON.stringify(answers))
      if (name === 'transcoded.mkv') assert.equal(first.range, null)
      else assert.match(first.range, /^bytes 0-\d+\/\d+$/)
      assert.equal(result.width, 320)
      assert.equal(result.height, 240)
      await screenshot(page, `media-play-${name.replace('.', '-')}`)
    })
  }
})
