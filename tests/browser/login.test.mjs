// Administrator login switched on: the admin buttons stay hidden until a successful login.
import { after, before, describe, it } from 'node:test'
import { launchBrowser, screenshot, startServer, waitForCount } from './support.mjs'

describe('administrator login', () => {
  let server
  let browser
  let page

  before(async () => {
    server = await startServer({ isAdminLogin: true, adminPassword: 'geheim-密码' })
    browser = await launchBrowser()
    page = await browser.context.newPage()
  })

  after(async () => {
    await browser?.close()
    await server?.stop()
  })

  it('refuses a wrong password and shows the admin buttons after the right one', async () => {
    await page.goto(server.base + '/')
    await page.locator('.header .logo-name').waitFor()
    await page.locator('.header .login-link').waitFor()
    await page.locator('.header .admin-switch').waitFor({ state: 'hidden' })
    await page.locator('.header .login-link').click()
    await page.waitForURL(server.base + '/adminLogin')
    await page.getByText('管理员登录').waitFor()

    const field = page.getByPlaceholder('请输入管理员密码')
    await field.fill('GEHEIM-密码')
    await field.press('Enter')
    await page.locator('.el-message--error', { hasText: '管理员密码错误' }).waitFor()
    await screenshot(page, 'login-wrong-password')

    await field.fill('geheim-密码')
    await page.locator('.login-button').click()
    await page.locator('.el-message--success', { hasText: '登录成功' }).waitFor()
    await page.waitForURL(server.base + '/')
    await page.locator('.header .admin-switch').waitFor({ state: 'visible' })
    await waitForCount(page.locator('.header .login-link'), 0)
    await screenshot(page, 'login-admin-buttons')
  })

  it('forgets the login on a page reload', async () => {
    await page.reload()
    await page.locator('.header .logo-name').waitFor()
    await page.locator('.header .login-link').waitFor()
    await page.locator('.header .admin-switch').waitFor({ state: 'hidden' })
  })
})
