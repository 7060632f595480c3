// An entry of a context menu.
export interface MenuItem {
  label?: string
  icon?: string
  handler?: () => void
  onClick?: () => void
  disabled?: boolean
  separator?: boolean
  children?: MenuItem[]
  shortcut?: string
}

// The close function of the one context menu that is open in the page, if any.
export const openMenu: { close: (() => void) | null } = { close: null }
