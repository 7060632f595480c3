import { useAppStore } from '@/stores/app'
import { t } from './i18n'

export const starText = (value: string | number) => (String(value) === '0' ? t('notStar') : `${value}${t('stars')}`)
export const yearText = (value: string | number) => (value === 'before_2000' ? t('before_2000') : `${value}${t('year')}`)

// Small text helpers that views create; the performer and director words follow the current
// files base's display configuration.
export function useTexts() {
  const app = useAppStore()
  return {
    t,
    btn: (name: string) => t(`btn.${name}`),
    sort: (key: string) => t(`sort.${key}`),
    country: (key?: string | null) => (key ? t(`country.${key}`) : ''),
    definition: (key: string) => t(`definition.${key}`),
    stars: starText,
    year: yearText,
    attributeTags: (key: string) => t(`attributeTags.${key}`),
    performer: () => app.currentConfigApp.performer_Text || t('performer'),
    director: () => app.currentConfigApp.director_Text || t('director'),
  }
}
