const phonePattern = /android|iPad|iPhone|iPod|windows phone/i

// Tablets count as phones.
export function isPhoneAgent(userAgent: string | undefined, vendor?: string): boolean {
  return phonePattern.test(userAgent || vendor || '')
}

export function isPhone(): boolean {
  if (typeof navigator === 'undefined') return false
  return isPhoneAgent(navigator.userAgent, navigator.vendor)
}
