import { readdirSync, readFileSync, statSync } from 'node:fs'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import * as allIcons from '@element-plus/icons-vue'
import * as usedIcons from './icons'

// Every source file of the client but the tests.
function sources(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name)
    if (statSync(path).isDirectory()) return sources(path)
    return /\.(vue|ts)$/.test(name) && !name.endsWith('.test.ts') ? [path] : []
  })
}

describe('registered icons', () => {
  it('include every icon name the sources mention', () => {
    const iconNames = new Set(Object.keys(allIcons))
    const mentioned = new Set<string>()
    for (const file of sources(join(__dirname, '..'))) {
      for (const [word] of readFileSync(file, 'utf8').matchAll(/\b[A-Z][A-Za-z0-9]*\b/g)) {
        if (iconNames.has(word)) mentioned.add(word)
      }
    }
    expect(mentioned.size).toBeGreaterThan(20)
    expect([...mentioned].filter((name) => !(name in usedIcons))).toEqual([])
  })
})
