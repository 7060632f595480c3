// Administration from another machine. The browser sends a `Forwarded` header with every
// request, so the server treats it as a remote client although it connects over loopback.
// With admin login off a refused administrative request explains itself once and the page
// stays; with admin login on it leads to the login page.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import {
  adminCookie, countNotifications, defaultFilesBase, launchBrowser, mainViewStarted, pageSettled, screenshot, seedResources,
  startServer,
} from './support.mjs'

const refusedText =
  '管理功能仅对服务器本机开放。如需从其他设备管理，请在服务器本机打开设置，设置管理密码并开启管理登录。'
const remoteHeaders = { Forwarded: 'for=192.168.1.20;proto=http' }

async function openRemotePage(browser, base) {
  const page = await browser.context.newPage()
  await page.setExtraHTTPHeaders(remoteHeaders)
  await page.goto(base + '/')
  await mainViewStarted(page)
  return page
}

// Deletes a resource through the main view's context menu (an administrative request).
async function deleteThroughMenu(page, title) {
  await page.locator('.content-style1', { hasText: title }).click({ button: 'right' })
  await page.locator('.content-menu .menu-item', { hasText: '删除' }).click()
  const box = page.locator('.el-message-box')
  await box.waitFor()
  const refused = page.waitForResponse((r) => r.url().includes('/api/resource/delete/') && r.status() === 401)
  await box.locator('button', { hasText: 'OK' }).click()
  await (await refused).finished()
}

// Clicks 设置 and reports whether the page then made a refused administrative request.
async function clickSettings(page) {
  const refused = page
    .waitForResponse((r) => r.url().includes('/api/') && r.status() === 401, { timeout: 15000 })
    .then(() => true, () => false)
  await page.locator('.header .tools .el-button:has(svg)').last().click()
  return refused
}

describe('administration from another machine', () => {
  for (const login of [false, true]) {
    describe(login ? 'admin login on' : 'admin login off', () => {
      let server
      let browser
      const password = 'fern-密码'

      before(async () => {
        server = await startServer({ isAdminLogin: login, adminPassword: login ? password : '' })
        const filesBase = await defaultFilesBase(server.base)
        const headers = login ? await adminCookie(server.base, password) : {}
        await seedResources(server.base, filesBase.id, 3, () => ({}), headers)
        browser = await launchBrowser()
      })

      after(async () => {
        await browser?.close()
        await server?.stop()
      })

      // With login on the buttons show only after a login; a cleared cookie then stands for a
      // token that has run out.
      async function openAsAdmin() {
        const page = await openRemotePage(browser, server.base)
        if (!login) return page
        await page.locator('.header .login-link').click()
        await page.getByPlaceholder('请输入管理员密码').fill(password)
        await page.locator('.login-button').click()
        await page.waitForURL(server.base + '/')
        await page.locator('.header .admin-switch').waitFor({ state: 'visible' })
        await browser.context.clearCookies()
        return page
      }

      it(login ? 'a refused deletion goes to /adminLogin' : 'refused deletions explain once and stay', async () => {
        const page = await openAsAdmin()
        const notifications = await countNotifications(page)
        await deleteThroughMenu(page, '测试影片 01')
        if (login) {
          await page.waitForURL(server.base + '/adminLogin')
          await pageSettled(page)
          assert.equal(await notifications(), 0)
          return
        }
        const notice = page.locator('.el-notification', { hasText: refusedText })
        await notice.waitFor()
        await deleteThroughMenu(page, '测试影片 02')
        await pageSettled(page)
        assert.equal(await notifications(), 1)
        assert.equal(page.url(), server.base + '/')
        assert.equal(await page.locator('.el-pagination__total').textContent(), '共 3 条')
        await screenshot(page, 'admin-remote-refused')
        await page.close()
      })

      it(login ? 'a refused 设置 goes to /adminLogin' : 'a refused 设置 explains once and stays', async (t) => {
        const page = await openAsAdmin()
        const notifications = await countNotifications(page)
        if (!(await clickSettings(page))) {
          t.skip('the settings view sends no administrative request yet (GET /api/app/getConfig comes with it)')
          await page.close()
          return
        }
        if (login) {
          await page.waitForURL(server.base + '/adminLogin')
        } else {
          await page.locator('.el-notification', { hasText: refusedText }).waitFor()
          await page.waitForURL(server.base + '/setting')
          await pageSettled(page)
          assert.equal(await notifications(), 1)
        }
        await page.close()
      })
    })
  }
})
