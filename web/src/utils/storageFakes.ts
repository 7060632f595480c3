// Stand-ins for the browser's local storage in unit tests: one holding the given items, one
// whose every call throws, and a page whose `localStorage` itself may not be read.

export function storageWith(items: Record<string, string>): Storage {
  return {
    getItem: (key: string) => items[key] ?? null,
    setItem: (key: string, value: string) => void (items[key] = value),
  } as unknown as Storage
}

export const refusingStorage = {
  getItem: () => {
    throw new DOMException('denied', 'SecurityError')
  },
  setItem: () => {
    throw new DOMException('full', 'QuotaExceededError')
  },
} as unknown as Storage

// Runs `body` while reading `localStorage` throws, as in a page the browser denies its storage.
export function withoutPageStorage(body: () => void) {
  const descriptor = Object.getOwnPropertyDescriptor(globalThis, 'localStorage')
  Object.defineProperty(globalThis, 'localStorage', {
    configurable: true,
    get() {
      throw new DOMException('denied', 'SecurityError')
    },
  })
  try {
    body()
  } finally {
    if (descriptor) Object.defineProperty(globalThis, 'localStorage', descriptor)
  }
}
