import type { App } from 'vue'
import { zhCn } from './zhCn'

// The client has one language; the settings' "language" key does not switch it.
const tables: Record<string, unknown> = { zhCn }
const currentLanguage = 'zhCn'

export type TextValues = Record<string, string | number>

// Walks the dotted key through the text table. A missing step gives the key itself, a group its
// JSON text; "{name}" placeholders take the named values (unknown names stay).
export function t(key: string, values?: TextValues): string {
  let node: unknown = tables[currentLanguage]
  for (const step of key.split('.')) {
    if (node === null || typeof node !== 'object' || !Object.prototype.hasOwnProperty.call(node, step)) {
      return key
    }
    node = (node as Record<string, unknown>)[step]
  }
  if (typeof node !== 'string') return JSON.stringify(node)
  if (!values) return node
  return node.replace(/\{(\w+)\}/g, (whole, name: string) =>
    Object.prototype.hasOwnProperty.call(values, name) ? String(values[name]) : whole,
  )
}

export const i18nPlugin = {
  install(app: App) {
    app.config.globalProperties.$t = t
    app.provide('$t', t)
  },
}

declare module 'vue' {
  interface ComponentCustomProperties {
    $t: typeof t
  }
}
