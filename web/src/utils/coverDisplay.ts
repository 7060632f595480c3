import type { DisplayConfig } from '@/setup/defaultConfig'
import type { Resource, Tag } from './types'
import { t } from './i18n'
import { starText } from './texts'

export interface Size {
  width: number
  height: number
}

type SizeSettings = Pick<
  DisplayConfig,
  | 'coverPosterWidthStatus'
  | 'coverPosterWidthBase'
  | 'coverPosterHeightStatus'
  | 'coverPosterHeightBase'
  | 'coverPosterData'
  | 'coverPosterDataDefaultSelect'
>

// The stored cover size; a resource stored without one (0 × 0) takes the files base's selected
// cover size, so its card never collapses to nothing.
function storedSize(resource: Pick<Resource, 'coverPosterWidth' | 'coverPosterHeight'>, config: SizeSettings): Size {
  const width = resource.coverPosterWidth || 0
  const height = resource.coverPosterHeight || 0
  if (width > 0 || height > 0) return { width, height }
  const sizes = config.coverPosterData ?? []
  const chosen = sizes[config.coverPosterDataDefaultSelect] ?? sizes[0]
  return chosen ? { width: chosen.width, height: chosen.height } : { width, height }
}

// Displayed size of a cover card from the resource's stored cover size and the display settings.
export function coverSize(resource: Pick<Resource, 'coverPosterWidth' | 'coverPosterHeight'>, config: SizeSettings): Size {
  let { width, height } = storedSize(resource, config)
  if (config.coverPosterWidthStatus) width = config.coverPosterWidthBase
  if (config.coverPosterHeightStatus) {
    // a cover without a stored height keeps the base height and its own width
    width = height > 0 ? (config.coverPosterHeightBase / height) * width : width
    height = config.coverPosterHeightBase
  }
  return { width, height }
}

export interface CoverChip {
  text: string
  color: string
  background: string
}

const defaultChipColor = '#F3F3F3'
const defaultChipBackground = 'rgba(244, 54, 16, 0.75)'

function attributeText(attribute: string, resource: Resource): string {
  switch (attribute) {
    case 'definition':
      return resource.definition ? t(`definition.${resource.definition}`) : ''
    case 'issuingDate':
      return resource.issuingDate ? resource.issuingDate.slice(0, 4) : ''
    case 'country':
      return resource.country ? t(`country.${resource.country}`) : ''
    case 'stars':
      return resource.stars ? starText(resource.stars) : ''
    case 'hot':
      return `${t('attributeTags.hot')} ${resource.hot ?? 0}`
    default:
      return ''
  }
}

// Whether the settings put any chip on covers (most leave them bare: no chip to render).
export const coverChipsConfigured = (config: Pick<DisplayConfig, 'coverDisplayTagAttribute' | 'coverDisplayTag'>) =>
  (config.coverDisplayTagAttribute?.length ?? 0) + (config.coverDisplayTag?.length ?? 0) > 0

// The chips shown on a cover: configured attributes first, then configured tags the resource
// carries. The colour counter advances per configured entry, chip or not.
export function coverChips(
  resource: Resource,
  config: Pick<DisplayConfig, 'coverDisplayTagAttribute' | 'coverDisplayTag' | 'coverDisplayTagColors' | 'coverDisplayTagRgbas'>,
): CoverChip[] {
  const colors = config.coverDisplayTagColors ?? []
  const backgrounds = config.coverDisplayTagRgbas ?? []
  const chips: CoverChip[] = []
  let counter = 0
  const push = (text: string) => {
    if (text) {
      chips.push({
        text,
        color: colors.length ? colors[counter % colors.length] : defaultChipColor,
        background: backgrounds.length ? backgrounds[counter % backgrounds.length] : defaultChipBackground,
      })
    }
    counter++
  }
  for (const attribute of config.coverDisplayTagAttribute ?? []) push(attributeText(attribute, resource))
  const tags = new Map((resource.tags ?? []).map((tag: Tag) => [tag.id, tag.name]))
  for (const tagId of config.coverDisplayTag ?? []) push(tags.get(tagId) ?? '')
  return chips
}
