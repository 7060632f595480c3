// HLS playback through the server's playlist and on-demand segments, played by hls.js in
// Chromium: 30 s clips must play past 20 s without a stall, a gap jump or a seek of the player's
// own, one with key frames every 2 s (a segment each) and one with the MPEG-4 part 2 encoder's
// key frame every 12 frames (0.48 s, joined into segments of 1.92 s), and one with AC-3 5.1 sound;
// a 20 s Xvid-style AVI (B-frames: its key frames carry no presentation time) plays to its end.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdtempSync, rmSync } from 'node:fs'
import { createRequire } from 'node:module'
import { tmpdir } from 'node:os'
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { after, before, describe, it } from 'node:test'
import { api, defaultFilesBase, launchBrowser, startServer } from './support.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const webDir = process.env.TROVIX_WEB_DIR ?? resolve(here, '../../web')
const hlsScript = createRequire(join(webDir, 'package.json')).resolve('hls.js/dist/hls.min.js')

// 30 s (unless said otherwise) at 25 fps with a tone for the audio track.
const clips = [
  { name: 'clip.mp4', segments: 15, codecs: ['-c:v', 'libx264', '-g', '50', '-keyint_min', '50', '-sc_threshold', '0',
    '-pix_fmt', 'yuv420p', '-c:a', 'aac'] },
  { name: 'keys12.avi', segments: 15, codecs: ['-c:v', 'mpeg4', '-q:v', '4', '-c:a', 'libmp3lame'] },
  // AC-3 5.1 sound, which decodes to the layout 5.1(side): the segments' AAC must be in a layout
  // the browser reads
  { name: 'ac3-51.mkv', segments: 15, codecs: ['-c:v', 'libx264', '-g', '50', '-keyint_min', '50', '-sc_threshold', '0',
    '-pix_fmt', 'yuv420p', '-c:a', 'ac3', '-ac', '6'] },
  { name: 'xvid.avi', segments: 10, seconds: 20, toEnd: true,
    codecs: ['-c:v', 'mpeg4', '-bf', '2', '-g', '50', '-vtag', 'XVID', '-c:a', 'libmp3lame'] },
]

describe('HLS playback', () => {
  let server
  let browser
  let page
  let clipDir

  before(async () => {
    clipDir = mkdtempSync(join(tmpdir(), 'trovix-hls-'))
    for (const clip of clips) {
      const seconds = clip.seconds ?? 30
      execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', `testsrc2=size=320x240:rate=25:duration=${seconds}`,
        '-f', 'lavfi', '-i', `sine=frequency=440:duration=${seconds}`, ...clip.codecs, '-shortest', join(clipDir, clip.name)])
    }
    server = await startServer()
    browser = await launchBrowser()
    page = await browser.context.newPage()
  })

  after(async () => {
    await browser?.close()
    await server?.stop()
    if (clipDir) rmSync(clipDir, { recursive: true, force: true })
  })

  for (const clip of clips) it(`plays ${clip.name} across segment boundaries without stalling${clip.toEnd ? ', to its end' : ''}`, { timeout: 300000 }, async () => {
    const base = await defaultFilesBase(server.base)
    const resource = await api(server.base, 'POST', '/resource/create', {
      resource: { filesBases_id: base.id, mode: 'movies', title: 'hls clip' },
      dramaSeries: [{ src: join(clipDir, clip.name) }],
    })
    const playlist = `/api/video/m3u8/${resource.dramaSeries[0].id}/v.m3u8`
    const text = await (await fetch(server.base + playlist)).text()
    assert.equal(text.split('\n').filter((l) => l.startsWith('#EXTINF')).length, clip.segments, text)

    await page.goto(server.base + '/api/app/data')
    await page.addScriptTag({ path: hlsScript })
    const result = await page.evaluate(async ({ src, toEnd, seconds }) => {
      const supported = MediaSource.isTypeSupported('video/mp4; codecs="avc1.42E01E,mp4a.40.2"')
      if (!supported) return { supported }
      const video = document.createElement('video')
      video.muted = true
      document.body.append(video)
      const events = []
      // Segments are encoded on demand: on a busy machine the first byte of one may take longer
      // than hls.js's default 10 s, which is this machine's speed, not how the segments join.
      const patient = { maxTimeToFirstByteMs: 120000, maxLoadTimeMs: 180000, timeoutRetry: null,
        errorRetry: null }
      const hls = new window.Hls({ debug: false, fragLoadPolicy: { default: patient } })
      hls.on(window.Hls.Events.ERROR, (_e, d) => events.push(`error:${d.details}${d.fatal ? ':fatal' : ''}`))
      video.addEventListener('waiting', () => video.currentTime > 0.5 && events.push(`waiting@${video.currentTime.toFixed(2)}`))
      video.addEventListener('seeking', () => video.currentTime > 0.5 && events.push(`seeking@${video.currentTime.toFixed(2)}`))
      hls.loadSource(src)
      hls.attachMedia(video)
      await new Promise((ok) => hls.on(window.Hls.Events.MANIFEST_PARSED, ok))
      // Segments are made on demand: let the player fetch ahead first, so that what is checked
      // is how the segments join, not how fast this machine transcodes.
      const bufferedEnd = () => (video.buffered.length ? video.buffered.end(video.buffered.length - 1) : 0)
      const loading = performance.now()
      const ahead = toEnd ? seconds - 0.5 : 23
      while (bufferedEnd() < ahead && performance.now() - loading < 90000) await new Promise((r) => setTimeout(r, 200))
      const ranges = []
      for (let i = 0; i < video.buffered.length; i++) ranges.push([video.buffered.start(i), video.buffered.end(i)])
      video.playbackRate = 2
      await video.play()
      // Samples of currentTime: it must only move forward, in steps the clock explains (at 2x, a
      // step of twice the wall time between samples; a busy machine samples less often).
      let last = video.currentTime
      let lastAt = performance.now()
      let unexplained = 0
      const started = lastAt
      const goal = toEnd ? Infinity : 21
      while (!video.ended && video.currentTime < goal && performance.now() - started < 60000) {
        await new Promise((r) => setTimeout(r, 100))
        const now = performance.now()
        unexplained = Math.max(unexplained, video.currentTime - last - (2 * (now - lastAt)) / 1000)
        if (video.currentTime < last) events.push(`backwards@${video.currentTime.toFixed(2)}`)
        last = video.currentTime
        lastAt = now
      }
      return { supported, ranges, reached: video.currentTime, ended: video.ended, duration: video.duration, unexplained, events, seconds: (performance.now() - started) / 1000,
        frames: video.getVideoPlaybackQuality().totalVideoFrames, audioBytes: video.webkitAudioDecodedByteCount }
    }, { src: playlist, toEnd: clip.toEnd ?? false, seconds: clip.seconds ?? 30 })
    assert.ok(result.supported, 'Chromium plays H.264/AAC through Media Source Extensions')
    // One buffered range: the segments join without a hole or an overlap the player trips on.
    assert.equal(result.ranges.length, 1, JSON.stringify(result))
    assert.ok(result.ranges[0][0] < 0.2, JSON.stringify(result))
    if (clip.toEnd) assert.ok(result.ended && result.reached >= 19.9, JSON.stringify(result))
    else assert.ok(result.reached >= 21, JSON.stringify(result))
    assert.deepEqual(result.events, [], JSON.stringify(result))
    // pictures and sound were decoded
    assert.ok(result.frames > 0, JSON.stringify(result))
    assert.ok(result.audioBytes > 0, JSON.stringify(result))
    // a jump over a hole moves the time further than the clock does
    assert.ok(result.unexplained < 0.5, JSON.stringify(result))
  })
})
