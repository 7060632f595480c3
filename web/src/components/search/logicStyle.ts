import type { SearchLogic } from '@/setup/enumerations'

// Chip colour of an active filter by its group's logic.
export const logicChipType: Record<SearchLogic, 'success' | 'warning' | 'primary' | 'danger'> = {
  single: 'success',
  multiAnd: 'warning',
  multiOr: 'primary',
  not: 'danger',
}

export const logicIcon: Record<SearchLogic, string> = {
  single: 'Select',
  multiOr: 'Operation',
  multiAnd: 'Connection',
  not: 'CircleClose',
}
