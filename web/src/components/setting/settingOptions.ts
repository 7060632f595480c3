import {
  coverChipAttributes, detailsShowModes, episodeLabelModes, leftColumnModes, leftDisplayChoices,
  playableAudioCodecs, playableVideoCodecs, resourcesShowModes, tagModes,
} from '@/setup/enumerations'
import { t } from '@/utils/i18n'

type Option = { value: string; label: string }
const named = (values: readonly string[]): Option[] => values.map((value) => ({ value, label: value }))
const labelled = (values: readonly string[], table: string): Option[] =>
  values.map((value) => ({ value, label: t(`${table}.${value}`) }))

// Option lists of the settings pickers, labelled from the text table.
export const settingOptions = {
  playVideoFormats: () => named(playableVideoCodecs),
  playAudioFormats: () => named(playableAudioCodecs),
  leftDisplay: () => labelled(leftDisplayChoices, 'attributeTags'),
  leftColumnMode: () => labelled(leftColumnModes, 'leftColumnMode'),
  tagMode: () => labelled(tagModes, 'tagMode'),
  resourcesShowMode: () => labelled(resourcesShowModes, 'resourcesShowMode'),
  detailsDramaSeriesMode: () => labelled(episodeLabelModes, 'detailsDramaSeriesMode'),
  resourceDetailsShowMode: () => labelled(detailsShowModes, 'resourceDetailsShowMode'),
  // cover chips: stored values with the sidebar group texts as labels
  coverDisplayTagAttribute: (): Option[] => {
    const labelKeys: Record<(typeof coverChipAttributes)[number], string> = {
      definition: 'definition', issuingDate: 'year', country: 'country', stars: 'starRating', hot: 'hot',
    }
    return coverChipAttributes.map((value) => ({ value, label: t(`attributeTags.${labelKeys[value]}`) }))
  },
}
