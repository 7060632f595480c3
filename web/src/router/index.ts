import { createRouter, createWebHistory, type RouteLocationNormalized, type RouteRecordRaw } from 'vue-router'
import { isPhone } from '@/utils/phone'
import IndexView from '@/views/IndexView.vue'
import AdminLoginView from '@/views/AdminLoginView.vue'
import MobileView from '@/views/MobileView.vue'
import PlaceholderView from '@/views/PlaceholderView.vue'

const playParams = (route: RouteLocationNormalized) => ({
  resourceId: route.params.resourceId,
  dramaSeriesId: route.params.dramaSeriesId || '',
})

const playRoute = (name: string, phones: boolean): RouteRecordRaw => ({
  path: `/play/${name}/:resourceId/:dramaSeriesId?`,
  name: `play${name[0].toUpperCase()}${name.slice(1)}`,
  component: PlaceholderView,
  props: playParams,
  meta: { phones },
})

export const playRouteNames = [
  'playMovies', 'playMoviesMobile', 'playComic', 'playComicMobile', 'playAtlas', 'playAtlasMobile',
]

export const routes: RouteRecordRaw[] = [
  { path: '/adminLogin', name: 'adminLogin', component: AdminLoginView, meta: { phones: false } },
  { path: '/', name: 'index', component: IndexView, meta: { phones: false } },
  { path: '/mobile', name: 'mobile', component: MobileView, meta: { phones: true } },
  {
    path: '/performer/:mainPerformerBasesId',
    name: 'performer',
    component: () => import('@/views/PerformerView.vue'),
    props: true,
    meta: { phones: false },
  },
  { path: '/setting', name: 'setting', component: PlaceholderView, meta: { phones: false } },
  playRoute('movies', false),
  playRoute('moviesMobile', true),
  playRoute('comic', true),
  playRoute('comicMobile', true),
  playRoute('atlas', true),
  playRoute('atlasMobile', true),
  // an unknown client path shows the main view
  { path: '/:unknown(.*)*', redirect: '/' },
]

// Phones go to the phone list unless the target is made for phones or asks for the desktop view.
export function phoneRedirect(to: RouteLocationNormalized, phone: boolean): string | undefined {
  if (!phone || to.meta.phones) return undefined
  const desktop = to.query.desktop
  const values = Array.isArray(desktop) ? desktop : [desktop]
  if (values.some((v) => typeof v === 'string' && v !== '')) return undefined
  return '/mobile'
}

const router = createRouter({ history: createWebHistory('/'), routes })

router.beforeEach((to) => phoneRedirect(to, isPhone()))

export default router
