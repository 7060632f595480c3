import { describe, expect, it } from 'vitest'
import { isPhoneAgent } from './phone'

describe('phone test', () => {
  it.each([
    ['Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)', true],
    ['Mozilla/5.0 (Linux; Android 14; Pixel 8)', true],
    ['Mozilla/5.0 (iPad; CPU OS 16_0 like Mac OS X)', true],
    ['Mozilla/5.0 (iPod touch)', true],
    ['Mozilla/5.0 (Windows Phone 10.0)', true],
    ['mozilla/5.0 (linux; ANDROID 9)', true],
    ['Mozilla/5.0 (X11; Linux x86_64) Chrome/120', false],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', false],
    ['', false],
  ])('%s -> %s', (agent, expected) => {
    expect(isPhoneAgent(agent)).toBe(expected)
  })

  it('falls back to the vendor text', () => {
    expect(isPhoneAgent(undefined, 'Android vendor')).toBe(true)
    expect(isPhoneAgent('', 'Google Inc.')).toBe(false)
  })
})
