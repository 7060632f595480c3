import type { DisplayConfig } from '@/setup/defaultConfig'
import type { SearchLogic, SidebarGroupType } from '@/setup/enumerations'
import { cupSizes, offeredSorts } from '@/setup/enumerations'
import { t } from '@/utils/i18n'
import { yearText } from '@/utils/texts'
import type { Performer, Tag, TagClass } from '@/utils/types'

export interface SidebarOption {
  value: string
  label: string
  fixedWidth?: boolean
  stars?: number
  performer?: Performer
}

export interface SidebarGroup {
  key: string
  type: SidebarGroupType
  tagClassId: string
  title: string
  logics: SearchLogic[]
  options: SidebarOption[]
  performerTiles: boolean
}

const allOption = (): SidebarOption => ({ value: 'all', label: '全部', fixedWidth: true })

const allowedLogics: Record<string, SearchLogic[]> = {
  sort: ['single'],
  country: ['single', 'multiOr'],
  definition: ['single', 'multiOr'],
  year: ['single', 'multiOr'],
  starRating: ['single', 'multiOr'],
  performer: ['single', 'multiOr', 'multiAnd'],
  cup: ['single', 'multiOr', 'multiAnd', 'not'],
  diyTag: ['single', 'multiOr', 'multiAnd', 'not'],
}

// Years from the current one down to 2000, then "before 2000".
export function yearOptions(currentYear: number): SidebarOption[] {
  const years: SidebarOption[] = []
  for (let y = currentYear; y >= 2000; y--) years.push({ value: String(y), label: yearText(y) })
  years.push({ value: 'before_2000', label: yearText('before_2000') })
  return years
}

export interface SidebarSources {
  config: DisplayConfig
  tagClasses: TagClass[]
  tagsOfClass: (tagClassId: string) => Tag[]
  topPerformers: Performer[]
  currentYear: number
  cupWord: string
}

// The sidebar's filter groups, in the order of the display configuration's leftDisplay.
export function sidebarGroups(src: SidebarSources): SidebarGroup[] {
  const groups: SidebarGroup[] = []
  const group = (type: SidebarGroupType, title: string, options: SidebarOption[], tagClassId = '', performerTiles = false) =>
    groups.push({ key: tagClassId ? `diyTag:${tagClassId}` : type, type, tagClassId, title, logics: allowedLogics[type], options, performerTiles })

  for (const entry of src.config.leftDisplay ?? []) {
    switch (entry) {
      case 'sort':
        group('sort', t('attributeTags.sort'), offeredSorts.map((s) => ({ value: s, label: t(`sort.${s}`) })))
        break
      case 'country':
        group('country', t('attributeTags.country'), [
          allOption(),
          ...(src.config.country ?? []).map((c) => ({ value: c, label: t(`country.${c}`) })),
        ])
        break
      case 'definition':
        group('definition', t('attributeTags.definition'), [
          allOption(),
          ...(src.config.definition ?? []).map((d) => ({ value: d, label: t(`definition.${d}`) })),
        ])
        break
      case 'year':
        group('year', t('attributeTags.year'), [allOption(), ...yearOptions(src.currentYear)])
        break
      case 'starRating':
        group('starRating', t('attributeTags.starRating'), [
          allOption(),
          { value: '0', label: t('notStar'), fixedWidth: true },
          ...[1, 2, 3, 4, 5].map((n) => ({ value: String(n), label: `${n}${t('stars')}`, stars: n })),
        ])
        break
      case 'performer':
        group(
          'performer',
          t('attributeTags.performer'),
          [
            allOption(),
            { value: 'not', label: t('notPerformer'), fixedWidth: true },
            ...src.topPerformers.map((p) => ({ value: p.id, label: p.name, performer: p })),
          ],
          '',
          src.config.performerPhoto,
        )
        if (src.config.plugInUnit_Cup) {
          group('cup', src.cupWord, [allOption(), ...cupSizes.map((c) => ({ value: c, label: `${c} ${src.cupWord}` }))])
        }
        break
      case 'diyTag':
        for (const tagClass of src.tagClasses) {
          if (!tagClass.leftShow || !tagClass.status) continue
          group(
            'diyTag',
            tagClass.name,
            [allOption(), ...src.tagsOfClass(tagClass.id).map((tag) => ({ value: tag.id, label: tag.name }))],
            tagClass.id,
          )
        }
        break
    }
  }
  return groups
}
