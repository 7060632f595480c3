// Settings kept in the browser's local storage. A browser may refuse the storage (turned off,
// sandboxed frames: reading `localStorage` itself throws), refuse a read, or refuse a write (full):
// a read then gives nothing, so the caller's default holds, and a write only loses the value.

export function pageStorage(): Storage | undefined {
  try {
    return localStorage
  } catch {
    return undefined
  }
}

export function readStored(key: string, storage = pageStorage()): string | null {
  try {
    return storage?.getItem(key) ?? null
  } catch (error) {
    console.warn('无法读取本地存储:', error)
    return null
  }
}

export function writeStored(key: string, value: string, storage = pageStorage()) {
  try {
    storage?.setItem(key, value)
  } catch (error) {
    console.warn('无法保存到本地存储:', error)
  }
}
