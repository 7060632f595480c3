// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest'
import type { RouteLocationNormalized } from 'vue-router'
import { phoneRedirect } from './index'

const to = (phones: boolean, query: Record<string, unknown> = {}) =>
  ({ meta: { phones }, query }) as unknown as RouteLocationNormalized

describe('route guard for phones', () => {
  it.each([
    ['desktop browser', false, to(false), undefined],
    ['phone to the settings', true, to(false), '/mobile'],
    ['phone with desktop=1', true, to(false, { desktop: '1' }), undefined],
    ['phone with an empty desktop key', true, to(false, { desktop: '' }), '/mobile'],
    ['phone with a bare desktop key', true, to(false, { desktop: null }), '/mobile'],
    ['phone to a phone route', true, to(true), undefined],
  ])('%s', (_n, phone, target, expected) => {
    expect(phoneRedirect(target, phone)).toBe(expected)
  })
})
