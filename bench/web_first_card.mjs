// Time from navigation to the first cover painted in the main view, with 40 resources, for
// today's client and the new one against the same trovix_server, on a first visit (fresh browser
// profile) and on a repeat visit (the same profile loading the page again).
//
// The new client is the one embedded in the server, answered with the server's own headers.
// Today's client is served from its build folder the way today's server served its files: 200,
// the content type, no caching headers; its /api requests go on to the same server.
// Usage: node web_first_card.mjs <today dist>
import { defaultFilesBase, launchBrowser, seedResources, startServer } from '../tests/browser/support.mjs'
import { serveClient } from './web_static_proxy.mjs'

const [todayDist] = process.argv.slice(2)
const runs = Number(process.env.RUNS ?? 7)
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]

// the first cover that has painted: an <img> inside a card, loaded and laid out. The page reports
// the time itself through a binding: waiting for it with the driver's own functions would run the
// driver's script in the page while the page starts, on the time measured.
const recordFirstCover = () => {
  const check = () => {
    const img = document.querySelector('.content-style1 img')
    if (img && img.complete && img.naturalWidth > 0) {
      window.__reportFirstCover(performance.now())
      return
    }
    requestAnimationFrame(check)
  }
  requestAnimationFrame(check)
}

async function firstCover(page, base) {
  const reported = new Promise((resolve, reject) => {
    page.__coverReported = resolve
    setTimeout(() => reject(new Error(`no cover within 30 s on ${base}`)), 30000)
  })
  await page.goto(base + '/')
  return reported
}

// One fresh profile: the first visit, then the page loaded again as a returning user would.
async function measure(base) {
  const browser = await launchBrowser()
  try {
    const page = await browser.context.newPage()
    await page.exposeBinding('__reportFirstCover', ({ page: from }, time) => from.__coverReported(time))
    await page.addInitScript(recordFirstCover)
    const first = await firstCover(page, base)
    await page.goto('about:blank')
    const repeat = await firstCover(page, base)
    return { first, repeat }
  } finally {
    await browser.close()
  }
}

const server = await startServer()
try {
  const filesBase = await defaultFilesBase(server.base)
  await seedResources(server.base, filesBase.id, 40)
  const today = await serveClient(todayDist, server.base)
  const bases = { today: today.base, new: server.base }
  const samples = { today: [], new: [] }
  for (let i = 0; i < runs; i++) {
    // alternate so that both clients meet the same machine load
    for (const name of i % 2 ? ['new', 'today'] : ['today', 'new']) samples[name].push(await measure(bases[name]))
  }
  const figures = {}
  for (const name of ['today', 'new']) {
    figures[name] = {
      first: median(samples[name].map((s) => s.first)),
      repeat: median(samples[name].map((s) => s.repeat)),
    }
    const f = figures[name]
    console.log(`${name.padEnd(6)} first cover: first visit ${f.first.toFixed(0)} ms, repeat visit ${f.repeat.toFixed(0)} ms (median of ${runs})`)
  }
  const ratio = (key) => (figures.new[key] / figures.today[key]).toFixed(2)
  console.log(`new/today: first visit ${ratio('first')} (goal <= 0.50), repeat visit ${ratio('repeat')} (goal <= 0.30)`)
  await today.close()
} finally {
  await server.stop()
}
// the browser shared by the test support stays up until the process ends
process.exit(0)
