// Loads two builds of the web client against one trovix_server with 40 resources and reports,
// per build, the median over RUNS fresh browser profiles of: the bytes of the start script and
// its static imports (all that runs before the first API request goes out), the time to that
// request, and the time from navigation to the first card of the main view. Usage: node web_first_card.mjs <today dist> <new dist>
import { defaultFilesBase, launchBrowser, seedResources, startServer } from '../tests/browser/support.mjs'
import { serveClient } from './web_static_proxy.mjs'

const [todayDist, newDist] = process.argv.slice(2)
const runs = Number(process.env.RUNS ?? 7)
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]

const recordFirstCard = () => {
  new MutationObserver((_, observer) => {
    if (document.querySelector('.content-style1')) {
      window.__firstCard = performance.now()
      observer.disconnect()
    }
  }).observe(document, { childList: true, subtree: true })
}

async function measure(base) {
  const browser = await launchBrowser()
  try {
    const page = await browser.context.newPage()
    await page.addInitScript(recordFirstCard)
    await page.goto(base + '/')
    await page.waitForFunction(() => window.__firstCard !== undefined, null, { timeout: 30000 })
    // the start script and its static imports, as the page shell names them (the loader adds
    // preload links for on-demand chunks later; those run after the first request)
    const shell = await (await fetch(base + '/')).text()
    const startScripts = [...shell.matchAll(/(?:src|href)="(\/assets\/[^"]+\.js)"/g)].map((m) => base + m[1])
    return await page.evaluate((startScripts) => {
      const entries = performance.getEntriesByType('resource')
      const firstApi = entries.filter((e) => new URL(e.name).pathname.startsWith('/api/')).sort((a, b) => a.startTime - b.startTime)[0]
      const scripts = entries.filter((e) => startScripts.includes(e.name))
      return {
        scriptBytes: scripts.reduce((sum, e) => sum + e.decodedBodySize, 0),
        firstRequest: firstApi.startTime,
        firstCard: window.__firstCard,
      }
    }, startScripts)
  } finally {
    await browser.close()
  }
}

const server = await startServer()
try {
  const filesBase = await defaultFilesBase(server.base)
  await seedResources(server.base, filesBase.id, 40)
  const clients = { today: await serveClient(todayDist, server.base), new: await serveClient(newDist, server.base) }
  const samples = { today: [], new: [] }
  for (let i = 0; i < runs; i++) {
    // alternate so that both builds meet the same machine load
    for (const name of i % 2 ? ['new', 'today'] : ['today', 'new']) samples[name].push(await measure(clients[name].base))
  }
  const figures = {}
  for (const name of ['today', 'new']) {
    figures[name] = {
      scriptBytes: median(samples[name].map((s) => s.scriptBytes)),
      firstRequest: median(samples[name].map((s) => s.firstRequest)),
      firstCard: median(samples[name].map((s) => s.firstCard)),
    }
    const f = figures[name]
    console.log(
      `${name.padEnd(6)} script before first request ${(f.scriptBytes / 1024).toFixed(0)} KiB, ` +
        `first request at ${f.firstRequest.toFixed(0)} ms, first card at ${f.firstCard.toFixed(0)} ms (median of ${runs})`,
    )
  }
  const ratio = (key) => (figures.new[key] / figures.today[key]).toFixed(2)
  console.log(`new/today: script bytes ${ratio('scriptBytes')} (goal <= 0.40), first card ${ratio('firstCard')} (goal <= 0.60)`)
  for (const client of Object.values(clients)) await client.close()
} finally {
  await server.stop()
}
