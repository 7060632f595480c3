import { createApp, defineAsyncComponent } from 'vue'
import { createPinia } from 'pinia'
// the kit's components arrive through the on-demand resolver (vite.config.ts); the services
// that code calls directly bring their styles here
import 'element-plus/theme-chalk/base.css'
import 'element-plus/es/components/message/style/css'
import 'element-plus/es/components/message-box/style/css'
import 'element-plus/es/components/notification/style/css'
import 'element-plus/theme-chalk/dark/css-vars.css'
import './styles.css'
import App from './App.vue'
import router from './router'
import { i18nPlugin } from './utils/i18n'
import { adminDirective } from './utils/adminDirective'
import { installUnauthorizedHandler } from './utils/unauthorizedNotice'
import * as usedIcons from './utils/icons'

const app = createApp(App)
app.use(i18nPlugin)
app.use(createPinia())
app.use(router)
for (const [name, component] of Object.entries(usedIcons)) app.component(name, component)
app.directive('admin', adminDirective)
// the generic dialogs stay global; their code (and the kit's dialog, drawer and form) comes with
// the first view that shows one instead of with the start script
app.component('dialog-common', defineAsyncComponent(() => import('./components/common/DialogCommon.vue')))
app.component('drawer-common', defineAsyncComponent(() => import('./components/common/DrawerCommon.vue')))
app.component('dialog-form', defineAsyncComponent(() => import('./components/common/DialogForm.vue')))
installUnauthorizedHandler(router)
app.mount('#app')
