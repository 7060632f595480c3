// The picture readers' tests against the server's answer while its picture decodes are busy.

// Answers 503 with a Retry-After of one second to each picture's first `refusals` tries (a try
// is told by its "retry" parameter); gives the tries seen (each one's number) and a stop().
export async function refusePictures(page, refusals) {
  const asked = []
  const handler = async (route) => {
    const retry = Number(new URL(route.request().url()).searchParams.get('retry') ?? 0)
    asked.push(retry)
    if (retry >= refusals) return route.continue()
    await route.fulfill({
      status: 503,
      headers: { 'Retry-After': '1', 'Content-Type': 'application/json' },
      body: JSON.stringify({ error: 'busy' }),
    })
  }
  await page.route('**/api/files/image/**', handler)
  return { asked, stop: () => page.unroute('**/api/files/image/**', handler) }
}

// Waits until the page shows `count` tiles, each with its picture.
export const allTilesShown = (page, count) =>
  page.waitForFunction(
    (count) => {
      const tiles = [...document.querySelectorAll('img.tile')]
      return tiles.length === count && tiles.every((img) => img.complete && img.naturalWidth > 0)
    },
    count,
    { polling: 100, timeout: 60000 },
  )

// How many tries of each number (0: the first load) were seen, up to `last`.
export const triesByNumber = (asked, last) => Array.from({ length: last + 1 }, (_, n) => asked.filter((r) => r === n).length)
