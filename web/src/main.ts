import { createApp } from 'vue'
import { createPinia } from 'pinia'
import ElementPlus from 'element-plus'
import * as ElementPlusIconsVue from '@element-plus/icons-vue'
import 'element-plus/dist/index.css'
import 'element-plus/theme-chalk/dark/css-vars.css'
import './styles.css'
import App from './App.vue'
import router from './router'
import { i18nPlugin } from './utils/i18n'
import { adminDirective } from './utils/adminDirective'
import { installUnauthorizedHandler } from './utils/unauthorizedNotice'
import DialogCommon from './components/common/DialogCommon.vue'
import DrawerCommon from './components/common/DrawerCommon.vue'
import DialogForm from './components/common/DialogForm.vue'

const app = createApp(App)
app.use(i18nPlugin)
app.use(createPinia())
app.use(router)
for (const [name, component] of Object.entries(ElementPlusIconsVue)) app.component(name, component)
app.use(ElementPlus)
app.directive('admin', adminDirective)
app.component('dialog-common', DialogCommon)
app.component('drawer-common', DrawerCommon)
app.component('dialog-form', DialogForm)
installUnauthorizedHandler(router)
app.mount('#app')
