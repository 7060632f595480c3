// A location is the list of path segments of a folder; the empty list is the list of roots.
export type Location = string[]

// The path the server is sent for a location. The server cleans doubled separators, so a drive
// root segment "C:/" followed by "Media" may give "C://Media".
export function composeLocation(location: Location): string {
  if (location.length === 0) return ''
  if (location[0] === '/') return '/' + location.slice(1).join('/')
  return location.join('/')
}

const isDriveLetter = (ch: string) => (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')

// The segments of a server path: a drive root "C:/" or "/" comes first; blank segments are
// dropped.
export function splitPath(path: string): Location {
  const slashed = path.replaceAll('\\', '/')
  const parts = (rest: string) => rest.split('/').filter((segment) => segment.trim() !== '')
  if (slashed.length >= 3 && isDriveLetter(slashed[0]) && slashed[1] === ':' && slashed[2] === '/') {
    return [slashed.slice(0, 3), ...parts(slashed.slice(3))]
  }
  if (slashed.startsWith('/')) return ['/', ...parts(slashed)]
  return parts(slashed)
}

// The folder holding an entry of the given path.
export const parentLocation = (path: string): Location => splitPath(path).slice(0, -1)
