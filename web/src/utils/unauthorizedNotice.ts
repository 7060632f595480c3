import { ElNotification } from 'element-plus'
import type { Router } from 'vue-router'
import { useAppStore } from '@/stores/app'
import { setUnauthorizedHandler, unauthorizedHandler } from './request'

// Wires the request function's 401 rule to the app store, the router and a notification.
export function installUnauthorizedHandler(router: Router) {
  setUnauthorizedHandler(
    unauthorizedHandler({
      isAdminLogin: () => useAppStore().isAdminLogin,
      goToLogin: () => void router.push('/adminLogin'),
      notify: (message, closed) =>
        ElNotification({ type: 'warning', title: '无法管理', message, duration: 10000, onClose: closed }),
    }),
  )
}
