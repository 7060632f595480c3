// Shared helpers of the browser tests: a real trovix_server in a temporary working folder on a
// free loopback port, seeding through its API, and Debian's Chromium driven by playwright-core.
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { closeSync, mkdtempSync, mkdirSync, openSync, rmSync, statSync, utimesSync, writeFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { createServer } from 'node:net'
import { after } from 'node:test'
import { tmpdir } from 'node:os'
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { crc32, deflateSync } from 'node:zlib'

const here = dirname(fileURLToPath(import.meta.url))
const webDir = process.env.TROVIX_WEB_DIR ?? resolve(here, '../../web')
const { chromium } = createRequire(join(webDir, 'package.json'))('playwright-core')

export const serverBin = process.env.TROVIX_SERVER_BIN ?? resolve(here, '../../build/bin/trovix_server')
export const artifactsDir = process.env.TROVIX_ARTIFACTS ?? resolve(here, '../../build/tests/artifacts')

export const iPhoneAgent =
  'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Mobile/15E148 Safari/604.1'

function probePort() {
  return new Promise((ok, fail) => {
    const probe = createServer()
    probe.once('error', fail)
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address()
      probe.close(() => ok(port))
    })
  })
}

// Whether this process may use `port`: tests running beside each other (these and the C++
// tests' helpers) each claim the ports they use by a file of their own in one folder, so two of
// them never get the same port between its probe and the server's bind. A claim older than half
// an hour is left over from an earlier run and is taken over.
function claimPort(port) {
  const dir = join(process.env.TMPDIR || '/tmp', 'trovix-test-ports')
  mkdirSync(dir, { recursive: true })
  const file = join(dir, String(port))
  try {
    closeSync(openSync(file, 'wx'))
    return true
  } catch (error) {
    if (error.code !== 'EEXIST') throw error
    if (Date.now() - statSync(file).mtimeMs < 30 * 60 * 1000) return false
    utimesSync(file, new Date(), new Date())
    return true
  }
}

async function freePort() {
  for (let attempt = 0; attempt < 100; attempt++) {
    const port = await probePort()
    if (claimPort(port)) return port
  }
  throw new Error('no free loopback port left unclaimed')
}

function configYaml({ port, isAdminLogin, adminPassword, updateSoftConfig, rootPaths }) {
  return `general:
    logoName: Trovix
    isAdminLogin: ${isAdminLogin}
    adminPassword: "${adminPassword}"
    isAutoCreateM3u8: false
    language: zhCn
    notAllowServerOpenFile: true
sqlite3:
    path: ./db/trovix.db
    loggerLevel: error
system:
    serverHost: 127.0.0.1
    port: ${port}
    database: sqlite3
    filePath: ./db/
    Env: release
    responseMsgLanguage: en
    logFilePath: ./err.log
    logLevel: Error
    updateSoftConfig: ${updateSoftConfig}
play:
    playVideoFormats:
        - h264
    playAudioFormats:
        - aac
jwt:
    expiresAt: 86400
    issuer: trovix
    audience: trovix
    subject: trovix
    privateKeyPath: ./cert/jwtPrivate.key
    publicKeyPath: ./cert/jwtPublic.key
mysql:
    host: 127.0.0.1
    port: 3306
    db: trovix
    user: root
    password: ""
    config: charset=utf8mb4
    maxIdleConns: 3
    maxOpenConns: 20
    loggerLevel: error
cache:
    mode: freeCache
    redis:
        host: 127.0.0.1
        port: 6379
        password: ""
        db: 0
        defaultExpireSec: 3600
        minIdleConns: 1
        poolSize: 2
        connMaxIdleTime: 240
    freeCache:
        maxMemoryMB: 8
        defaultExpireSec: 3600
serverFileManagement:
    rootPath: ${JSON.stringify(rootPaths)}
`
}

async function waitUntilAnswering(base, child, spawnError, output) {
  const deadline = Date.now() + 30000
  for (;;) {
    if (spawnError()) throw new Error(`cannot start ${serverBin}: ${spawnError().message}`)
    if (child.exitCode !== null || child.signalCode !== null) {
      throw new Error(`trovix_server exited (${child.exitCode ?? child.signalCode}):\n${output()}`)
    }
    try {
      if ((await fetch(`${base}/api/app/data`)).ok) return
    } catch {
      // not listening yet
    }
    if (Date.now() > deadline) throw new Error(`trovix_server did not answer:\n${output()}`)
    await new Promise((r) => setTimeout(r, 100))
  }
}

// In a build with the sanitizers (TROVIX_SANITIZED=1) a report ends the server with this status
// (or by SIGABRT, with abort_on_error), whatever options the test inherits.
const sanitizerExitCode = 86
const sanitized = process.env.TROVIX_SANITIZED === '1'
// How long a server asked to stop may take before it is killed. A sanitized server that leaked
// symbolizes its report from the debug information at exit: about a second of CPU alone, many
// times that on a loaded machine.
const stopGraceMs = sanitized ? 60000 : 6000

function sanitizerEnvironment() {
  const env = { ...process.env }
  for (const name of ['ASAN_OPTIONS', 'UBSAN_OPTIONS']) {
    env[name] = `${env[name] ? env[name] + ':' : ''}exitcode=${sanitizerExitCode}`
  }
  return env
}

// The server's output from the line where a sanitizer's report starts (AddressSanitizer,
// LeakSanitizer, UndefinedBehaviorSanitizer), or an empty text.
function sanitizerReport(output) {
  const first = output.search(/ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: (Address|UndefinedBehavior)Sanitizer/)
  return first < 0 ? '' : output.slice(output.lastIndexOf('\n', first) + 1)
}

// Fails with the report when the ended server wrote one or a sanitizer ended it, and in a
// sanitized build when it had to be killed: its leak check at exit could not finish then.
function checkEnded(child, output, killed) {
  if (sanitized && killed) {
    throw new Error(`trovix_server did not end within ${stopGraceMs / 1000} s of SIGTERM and was killed before its leak check at exit could finish; its output ends:\n${output.slice(-2000)}`)
  }
  const report = sanitizerReport(output)
  const bySanitizer = sanitized && (child.exitCode === sanitizerExitCode || child.signalCode === 'SIGABRT')
  if (report || bySanitizer) {
    throw new Error(`trovix_server ended (${child.exitCode ?? child.signalCode}) with a sanitizer report:\n${report || output}`)
  }
}

// Starts the server in a fresh working folder and waits until it answers. Its stop() fails when
// the server wrote a sanitizer report or a sanitizer ended it.
// `updateSoftConfig` is the address the update check fetches its document from; `rootPaths` are
// the file manager's root folders (none: the whole file system).
export async function startServer({
  isAdminLogin = false,
  adminPassword = '',
  updateSoftConfig = 'https://update.invalid/updateConfig/updateSoftConfig.json',
  rootPaths = [],
} = {}) {
  const workDir = mkdtempSync(join(tmpdir(), 'trovix-browser-'))
  const port = await freePort()
  writeFileSync(join(workDir, 'config.yaml'), configYaml({ port, isAdminLogin, adminPassword, updateSoftConfig, rootPaths }))
  const child = spawn(serverBin, [], {
    cwd: workDir,
    stdio: ['ignore', 'pipe', 'pipe'],
    env: sanitized ? sanitizerEnvironment() : process.env,
  })
  let output = ''
  let spawnError = null
  child.once('error', (error) => (spawnError = error))
  const ended = new Promise((r) => child.once('exit', r))
  // the output is read in full once the server's pipes close (a program it started and left
  // running could hold them open: then what has come by a moment after its end)
  const outputRead = new Promise((r) => child.once('close', r))
  child.stdout.on('data', (d) => (output += d))
  child.stderr.on('data', (d) => (output += d))
  const base = `http://127.0.0.1:${port}`
  try {
    await waitUntilAnswering(base, child, () => spawnError, () => output)
  } catch (error) {
    child.kill('SIGKILL')
    rmSync(workDir, { recursive: true, force: true })
    throw error
  }
  return {
    base,
    async stop() {
      let killed = false
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM')
        const timer = setTimeout(() => {
          killed = true
          child.kill('SIGKILL')
        }, stopGraceMs)
        await ended
        clearTimeout(timer)
      }
      await Promise.race([outputRead, new Promise((r) => setTimeout(r, 5000).unref())])
      rmSync(workDir, { recursive: true, force: true })
      checkEnded(child, output, killed)
    },
  }
}

// One API call; fails the test when the envelope says so.
export async function api(base, method, path, body, headers = {}) {
  const answer = await fetch(base + '/api' + path, {
    method,
    headers: { 'Content-Type': 'application/json', ...headers },
    body: body === undefined ? undefined : JSON.stringify(body),
  })
  const envelope = await answer.json()
  if (!envelope.status) throw new Error(`${method} ${path}: ${JSON.stringify(envelope)}`)
  return envelope.data
}

export async function defaultFilesBase(base) {
  const data = await api(base, 'GET', '/app/data')
  return data.filesBases.find((f) => f.name === 'Default')
}

const countries = ['China', 'Japan', 'America', 'France']

// A cover picture as a PNG data URL: a vertical gradient whose hue follows `seed`.
export function coverDataUrl(seed, width = 150, height = 210) {
  const chunk = (type, data) => {
    const head = Buffer.alloc(8)
    head.writeUInt32BE(data.length, 0)
    head.write(type, 4, 'ascii')
    const tail = Buffer.alloc(4)
    tail.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])) >>> 0, 0)
    return Buffer.concat([head, data, tail])
  }
  const header = Buffer.alloc(13)
  header.writeUInt32BE(width, 0)
  header.writeUInt32BE(height, 4)
  header.set([8, 2, 0, 0, 0], 8)
  const rows = Buffer.alloc((width * 3 + 1) * height)
  const [r, g, b] = [(seed * 67) % 256, (seed * 131) % 256, (seed * 29 + 90) % 256]
  for (let y = 0; y < height; y++) {
    const shade = 0.45 + (0.55 * y) / height
    const row = y * (width * 3 + 1)
    for (let x = 0; x < width; x++) rows.set([r * shade, g * shade, b * shade], row + 1 + x * 3)
  }
  const png = Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ])
  return 'data:image/png;base64,' + png.toString('base64')
}

// Creates `count` resources in the files base; resource i has a title with its number, a
// country from a fixed cycle and an issuing date in 2001..2010.
export async function seedResources(base, filesBasesId, count, extra = () => ({}), headers = {}) {
  const created = []
  for (let i = 1; i <= count; i++) {
    const resource = {
      filesBases_id: filesBasesId,
      mode: 'movies',
      title: `测试影片 ${String(i).padStart(2, '0')}`,
      issueNumber: `TV-${i}`,
      coverPosterWidth: 300,
      coverPosterHeight: 420,
      issuingDate: `${2000 + (i % 10) + 1}-05-0${(i % 9) + 1}`,
      country: countries[i % countries.length],
      definition: i % 2 ? '1080P' : '4K',
      stars: i % 6,
      abstract: '',
      ...extra(i),
    }
    created.push(
      await api(base, 'POST', '/resource/create', {
        resource,
        photoBase64: coverDataUrl(i),
        performers: [],
        directors: [],
        tags: [],
        dramaSeries: [],
      }, headers),
    )
  }
  return created
}

// The cookie header of an administrator login (for servers with admin login on).
export async function adminCookie(base, password) {
  const answer = await fetch(base + '/api/login/admin', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ password }),
  })
  const cookie = answer.headers.get('set-cookie') ?? ''
  if (!cookie.startsWith('adminToken=')) throw new Error(`login failed: ${await answer.text()}`)
  return { Cookie: cookie.split(';')[0] }
}

// Stores a display configuration for the files base (as the settings view would).
export async function setDisplayConfig(base, filesBasesId, config) {
  const info = await api(base, 'GET', `/filesBases/info/${filesBasesId}`)
  const relations = info.filesRelatedPerformerBases ?? []
  await api(base, 'PUT', '/filesBases/setData', {
    id: filesBasesId,
    info: { id: filesBasesId, name: info.name, sort: info.sort, status: info.status },
    config: JSON.stringify(config),
    mainPerformerBasesId: (relations.find((r) => r.main) ?? relations[0])?.performerBases_id ?? '',
    relatedPerformerBases: relations.map((r) => r.performerBases_id),
  })
}

// One Chromium per test file, started on first use and ended after the file's last test; every
// launchBrowser() gets a context of its own in it (cookies, storage and cache as fresh as a new
// profile's), so the cases of a file do not pay for a browser start each.
let sharedChromium = null

function chromiumOfThisFile() {
  sharedChromium ??= chromium.launch({
    // Debian's Chromium as its headless shell: the same engine without the desktop browser
    // around it, a fifth less CPU per test file (TROVIX_CHROMIUM picks another build)
    executablePath: process.env.TROVIX_CHROMIUM ?? '/usr/bin/chromium-headless-shell',
    headless: true,
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ],
  })
  return sharedChromium
}

after(async () => {
  const started = sharedChromium
  sharedChromium = null
  if (started) await (await started.catch(() => null))?.close()
})

// `hasTouch` gives the page a touch screen (for tests that tap as a phone user does).
export async function launchBrowser({ userAgent, hasTouch = false } = {}) {
  const context = await (await chromiumOfThisFile()).newContext({
    viewport: { width: 1440, height: 900 },
    userAgent,
    hasTouch,
    locale: 'zh-CN',
    acceptDownloads: true,
  })
  return {
    context,
    async close() {
      await context.close()
    },
  }
}

// Keeps a screenshot as a test artifact, once the kit's entry animations have run.
export async function screenshot(page, name) {
  mkdirSync(artifactsDir, { recursive: true })
  await page.waitForTimeout(400)
  await page.screenshot({ path: join(artifactsDir, `${name}.png`), fullPage: false })
}

// Waits until `locator` matches exactly `count` elements: a count read once may come before the
// page has rendered (or removed) them.
export async function waitForCount(locator, count, timeout = 15000) {
  const deadline = Date.now() + timeout
  for (let seen = await locator.count(); seen !== count; seen = await locator.count()) {
    if (Date.now() > deadline) assert.fail(`${locator}: ${seen} elements after ${timeout} ms, expected ${count}`)
    await new Promise((r) => setTimeout(r, 50))
  }
}

// Waits until `condition()` (in this process) holds.
export async function waitUntil(condition, what, timeout = 15000) {
  const deadline = Date.now() + timeout
  while (!(await condition())) {
    if (Date.now() > deadline) assert.fail(`not within ${timeout} ms: ${what}`)
    await new Promise((r) => setTimeout(r, 50))
  }
}

// Lets the page finish handling what has already reached it (a task, then two frames), before
// checking that something did NOT happen.
export async function pageSettled(page) {
  await page.evaluate(() => new Promise((r) => setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(r)))))
}

// Holds back the answers to the page's requests matching `pattern`; the returned function lets
// them go and stops holding (calling it again does nothing more).
export async function holdRequests(page, pattern) {
  let release
  const held = new Promise((resolve) => (release = resolve))
  const handler = async (route) => {
    await held
    await route.continue().catch(() => {})
  }
  await page.route(pattern, handler)
  return async () => {
    release()
    await page.unroute(pattern, handler)
  }
}

// Whether the phone player's progress bar is shown and takes a press at its middle: while
// playing, the player hides its control bar after a moment without touches.
const phoneBarShown = (page) =>
  page.evaluate(() => {
    const holder = document.querySelector('.vjs-progress-holder')
    const box = holder?.getBoundingClientRect()
    return !!box && holder.contains(document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2))
  })

// Presses the phone player's progress bar at `fraction` of its width as a user does: shows the
// bar (a tap on the video shows or hides it; with `touch` false, a pointer moved over the video
// shows it), then taps or clicks the bar. When the bar hid again before the press reached it,
// the press is held back (the video would take it) and the user starts over.
export async function pressPhoneProgressBar(page, fraction, { touch = false } = {}) {
  const deadline = Date.now() + 60000
  const video = page.locator('.video-js video')
  const bar = page.locator('.vjs-progress-holder')
  let nudge = 0
  for (;;) {
    while (!(await phoneBarShown(page))) {
      if (Date.now() > deadline) throw new Error('timed out: the phone player\'s bar does not show')
      // above the middle, where the loading spinner may be; the pointer moves each time (the
      // player takes a pointer that has not moved for no sign of the user)
      const box = await video.boundingBox()
      const at = { x: box.width / 2, y: box.height / 5 + (nudge++ % 2) }
      if (touch) await video.tap({ position: at })
      else await page.mouse.move(box.x + at.x, box.y + at.y)
    }
    const box = await bar.boundingBox()
    const press = { position: { x: box.width * fraction, y: box.height / 2 }, timeout: 5000 }
    try {
      await (touch ? bar.tap(press) : bar.click(press))
      return
    } catch (error) {
      if (error.name !== 'TimeoutError' || Date.now() > deadline) throw error
    }
  }
}

// Waits until the main view, just opened, has started: its list, pager and sidebar shown, the
// start's last requests (the tags and top performers the sidebar shows) answered and rendered.
// (Playwright's "networkidle" is not used: when a page goes quiet before its load event and a
// request comes in between, the state can be lost for good.)
export async function mainViewStarted(page) {
  await page.locator('.el-pagination__total').waitFor()
  await page.locator('.sidebar .el-collapse').waitFor()
  await page.waitForFunction(() =>
    ['/api/tag/data/', '/api/performer/list/top/preferred'].every((path) =>
      performance.getEntriesByType('resource').some((entry) => entry.name.includes(path)),
    ),
  )
  await pageSettled(page)
}

// Counts the notifications the page shows from now on, each once however long it stays; gives
// a function reading the count.
export async function countNotifications(page) {
  await page.evaluate(() => {
    const selector = '.el-notification'
    window.__notificationsShown = 0
    new MutationObserver((records) => {
      for (const record of records) {
        for (const node of record.addedNodes) {
          if (node.nodeType !== 1) continue
          window.__notificationsShown += (node.matches(selector) ? 1 : 0) + node.querySelectorAll(selector).length
        }
      }
    }).observe(document.body, { childList: true, subtree: true })
  })
  return () => page.evaluate(() => window.__notificationsShown)
}

// Runs `action` and waits until a resource list request it causes (one whose body `wanted`
// accepts) has been answered in full.
export async function listAnswered(page, action, wanted = () => true) {
  const answered = page.waitForResponse(
    (r) => r.url().endsWith('/api/resource/dataList') && wanted(JSON.parse(r.request().postData() ?? '{}')),
  )
  await action()
  await (await answered).finished()
}

// Collects the bodies of the resource list requests the page sends.
export function watchListRequests(page) {
  const bodies = []
  page.on('request', (request) => {
    if (request.url().endsWith('/api/resource/dataList')) bodies.push(JSON.parse(request.postData() ?? '{}'))
  })
  return bodies
}

// Screen rectangles of the cropper's picture and crop box (in the open cropper dialog).
export async function cropperRects(page) {
  return page.evaluate(() => {
    const rect = (selector) => {
      const r = document.querySelector(`.cropper-dialog ${selector}`).getBoundingClientRect()
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height }
    }
    return { picture: rect('.cropper-box-canvas img'), box: rect('.cropper-crop-box .cropper-view-box') }
  })
}

// In the open server file picker: enters the root folder `root` and ticks the entry `name`.
export async function tickInPicker(picker, root, name) {
  const table = picker.locator('.entry-table')
  await table.locator('.folder-link', { hasText: root }).click()
  await picker.locator('.crumb', { hasText: root }).waitFor()
  await table.locator('.el-table__row', { hasText: name }).locator('.el-checkbox').click()
}
