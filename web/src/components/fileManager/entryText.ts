import { formatDate } from '@/utils/dateFormat'

const sizeUnits = ['B', 'KB', 'MB', 'GB', 'TB']

// "1.50 KB": divided by 1024 while at least 1024 (up to TB); bytes without decimals; nothing for
// 0 or a missing size (folders).
export function sizeText(size: number | null | undefined): string {
  if (!size) return ''
  let value = size
  let unit = 0
  while (value >= 1024 && unit < sizeUnits.length - 1) {
    value /= 1024
    unit++
  }
  return `${value.toFixed(unit === 0 ? 0 : 2)} ${sizeUnits[unit]}`
}

// The modification time in local time; empty for times before 1970.
export const modifiedText = (time: string) => formatDate(time, 'Y-m-d H:i:s')

// The ticked values of the groups owner, group and public (read 4, write 2, execute 1), each
// summed, written one after another, padded to three digits on the right and four on the left:
// "0755".
export function permissionText(groups: number[][]): string {
  const digits = groups.map((ticked) => ticked.reduce((sum, value) => sum + value, 0)).join('')
  return digits.padEnd(3, '0').padStart(4, '0')
}

export interface PermissionGroups {
  owner: number[]
  group: number[]
  public: number[]
}

// A new folder's permissions: all for the owner, read and execute for the others.
export const defaultPermissionGroups = (): PermissionGroups => ({ owner: [4, 2, 1], group: [4, 1], public: [4, 1] })

export const permissionGroupsText = (groups: PermissionGroups) => permissionText([groups.owner, groups.group, groups.public])

// Folders first, then names in the browser's locale order.
export function compareByName(a: { name: string; is_dir: boolean }, b: { name: string; is_dir: boolean }): number {
  if (a.is_dir !== b.is_dir) return a.is_dir ? -1 : 1
  return a.name.localeCompare(b.name)
}

export const compareByTime = (a: { modified_at: string }, b: { modified_at: string }) =>
  new Date(a.modified_at).getTime() - new Date(b.modified_at).getTime()
