import { createRouter, createWebHistory, type RouteLocationNormalized, type RouteRecordRaw } from 'vue-router'
import { isPhone } from '@/utils/phone'
import IndexView from '@/views/IndexView.vue'

// The main view comes with the start script: fetched as a chunk, it and the pieces it shares
// with other views arrived as dozens of small files, which held the first API requests back
// behind them in the browser's few connections.
// The other views are fetched as chunks of their own the first time they are opened, so the
// players never weigh on the main view. One line per view; a route names its view here with
// `component: lazyViews.<name>`.
export const lazyViews = {
  mobile: () => import('@/views/MobileView.vue'),
  adminLogin: () => import('@/views/AdminLoginView.vue'),
  playMovies: () => import('@/views/play/PlayMovies.vue'),
  playMoviesMobile: () => import('@/views/play/PlayMoviesMobile.vue'),
  playComic: () => import('@/views/play/PlayComic.vue'),
  playComicMobile: () => import('@/views/play/PlayComicMobile.vue'),
  playAtlas: () => import('@/views/play/PlayAtlas.vue'),
  playAtlasMobile: () => import('@/views/play/PlayAtlasMobile.vue'),
  performer: () => import('@/views/PerformerView.vue'),
  setting: () => import('@/views/SettingView.vue'),
}

const playParams = (route: RouteLocationNormalized) => ({
  resourceId: route.params.resourceId,
  dramaSeriesId: route.params.dramaSeriesId || '',
})

const playRoute = (segment: string, phones: boolean): RouteRecordRaw => {
  const name = `play${segment[0].toUpperCase()}${segment.slice(1)}` as keyof typeof lazyViews
  return { path: `/play/${segment}/:resourceId/:dramaSeriesId?`, name, component: lazyViews[name], props: playParams, meta: { phones } }
}

export const playRouteNames = [
  'playMovies', 'playMoviesMobile', 'playComic', 'playComicMobile', 'playAtlas', 'playAtlasMobile',
]

export const routes: RouteRecordRaw[] = [
  { path: '/adminLogin', name: 'adminLogin', component: lazyViews.adminLogin, meta: { phones: false } },
  { path: '/', name: 'index', component: IndexView, meta: { phones: false } },
  { path: '/mobile', name: 'mobile', component: lazyViews.mobile, meta: { phones: true } },
  {
    path: '/performer/:mainPerformerBasesId',
    name: 'performer',
    component: lazyViews.performer,
    props: true,
    meta: { phones: false },
  },
  { path: '/setting', name: 'setting', component: lazyViews.setting, meta: { phones: false } },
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
