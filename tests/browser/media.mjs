// Media fixtures for the play and reader tests, made at test time with ffmpeg, and probes that
// tell whether the server in use carries a media route.
import { execFileSync } from 'node:child_process'
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { api } from './support.mjs'

export function mediaFolder() {
  return mkdtempSync(join(tmpdir(), 'trovix-media-'))
}

const ffmpeg = (args) => execFileSync('ffmpeg', ['-v', 'error', '-y', ...args], { stdio: ['ignore', 'ignore', 'pipe'] })

// A short clip with a test picture and a tone; `codec` picks the video coding ("libx264" plays
// as it is, "mpeg4" needs the server's transcode).
export function makeClip(folder, name, { codec = 'libx264', seconds = 8 } = {}) {
  const path = join(folder, name)
  ffmpeg([
    '-f', 'lavfi', '-i', `testsrc=size=320x240:rate=25:duration=${seconds}`,
    '-f', 'lavfi', '-i', `sine=frequency=440:duration=${seconds}`,
    '-c:v', codec, ...(codec === 'libx264' ? ['-pix_fmt', 'yuv420p'] : []),
    '-c:a', 'aac', '-movflags', '+faststart', path,
  ])
  return path
}

export function writeSubRip(videoPath, text) {
  const path = videoPath.replace(/\.[^.]+$/, '.srt')
  writeFileSync(path, `1\n00:00:00,000 --> 00:00:30,000\n${text}\n`)
  return path
}

// `count` square JPEG pictures named 0001.jpg, 0002.jpg, ... in a new folder.
export function makePictures(parent, name, count, size = 64) {
  const folder = join(parent, name)
  mkdirSync(folder, { recursive: true })
  ffmpeg(['-f', 'lavfi', '-i', `testsrc=size=${size}x${size}:rate=1`, '-frames:v', String(count), join(folder, '%04d.jpg')])
  return folder
}

// Whether the server answers a route itself (an envelope or media), rather than with its
// fallback for unknown paths.
export async function routeAnswers(url, accepts) {
  try {
    const answer = await fetch(url, { headers: { Range: 'bytes=0-99' } })
    const type = answer.headers.get('content-type') ?? ''
    await answer.arrayBuffer()
    return accepts(answer.status, type)
  } catch {
    return false
  }
}

export const isVideoAnswer = (status, type) => (status === 200 || status === 206) && type.startsWith('video/')
export const isEnvelopeAnswer = (status, type) => status !== 404 && type.includes('json')

// A resource with the given episode paths, read back with its episode ids.
export async function createResource(base, filesBasesId, title, mode, episodes) {
  const created = await api(base, 'POST', '/resource/create', {
    resource: { filesBases_id: filesBasesId, mode, title, coverPosterWidth: 300, coverPosterHeight: 420, stars: 3 },
    photoBase64: '',
    performers: [],
    directors: [],
    tags: [],
    dramaSeries: episodes.map((src) => ({ id: '', src })),
  })
  return api(base, 'GET', `/resource/info/${created.id}`)
}
