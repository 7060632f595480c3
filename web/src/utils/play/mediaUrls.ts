// Addresses of an episode's media on the server, relative to the page's origin.

export const videoUrl = (episodeId: string) => `/api/video/mp4/${episodeId}/v.mp4`

// The transcoded stream of an episode from a second on (what a seek in such a stream loads).
export const videoUrlFrom = (episodeId: string, seconds: number) =>
  seconds > 0 ? `${videoUrl(episodeId)}?start=${seconds.toFixed(3)}` : videoUrl(episodeId)

// Relative to the API root: how the server plays an episode (its duration, whether transcoded).
export const videoPlayInfoPath = (episodeId: string) => `/video/playInfo/${encodeURIComponent(episodeId)}`

export const subtitleUrl = (episodeId: string) => `/api/video/subtitle/${episodeId}`

// The episode id inside a video address (empty when the address is not one).
export function episodeIdFromVideoUrl(address: string): string {
  const match = /\/api\/video\/mp4\/(.*)\/v\.mp4/.exec(address)
  return match ? match[1] : ''
}

// The link that the video caller program registered for; it plays the stream in a local player.
export const videoCallerLink = (origin: string, address: string) => `trovixvideoplay://${origin}${address}`

export const videoCallerDownloadUrl = (origin: string) => `${origin}/video_caller.zip`

// A file name travels as the base64 text of its percent-encoded UTF-8 form, so any name is a
// safe single path segment.
export function encodeImageName(name: string): string {
  return btoa(encodeURIComponent(name))
}

export function imageUrl(episodeId: string, name: string, thumbWidth = 0, thumbLevel = 0): string {
  if (!episodeId || !name) return ''
  const query: string[] = []
  if (thumbWidth > 0) query.push(`thumbWidth=${thumbWidth}`)
  if (thumbLevel > 0) query.push(`thumbLevel=${thumbLevel}`)
  return `/api/files/image/${episodeId}/${encodeImageName(name)}${query.length ? '?' + query.join('&') : ''}`
}
