// The file manager in the server file picker of the resource form, against a real server whose
// only root is a temporary folder: folders, uploads (one file with its progress, several chosen
// at once), rename, download, search, delete with the typed code, and the picker handing the
// chosen file back to the form.
import assert from 'node:assert/strict'
import { randomBytes } from 'node:crypto'
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before, describe, it } from 'node:test'
import { launchBrowser, screenshot, startServer, tickInPicker, waitForCount } from './support.mjs'

describe('file manager', () => {
  let root
  let server
  let browser
  let page
  let picker
  const deletes = []
  const downloads = []
  const content = randomBytes(300 * 1024)

  before(async () => {
    root = mkdtempSync(join(tmpdir(), 'trovix-files-'))
    writeFileSync(join(root, 'film.mp4'), '')
    server = await startServer({ rootPaths: [root] })
    browser = await launchBrowser()
    page = await browser.context.newPage()
    page.on('request', (request) => {
      if (request.url().endsWith('/api/sfm/deleteFile')) deletes.push(JSON.parse(request.postData()))
    })
    page.on('download', (download) => downloads.push(download))
    await page.goto(server.base + '/')
    await page.locator('.el-pagination__total, .el-empty').first().waitFor()
    await page.locator('.header .add-resource').click()
    await page.locator('.el-drawer.resource-form').waitFor()
    await page.locator('.el-drawer.resource-form button', { hasText: '选择资源' }).click()
    picker = page.locator('.el-dialog.sfm-picker')
    await picker.locator('.entry-table .folder-link', { hasText: root }).waitFor()
  })

  after(async () => {
    await browser?.close()
    await server?.stop()
    if (root) rmSync(root, { recursive: true, force: true })
  })

  const row = (name) => picker.locator('.entry-table .el-table__row', { hasText: name })
  const dialog = (name) => page.locator(`.el-dialog.${name}`)
  const success = (text) => page.locator('.el-message--success', { hasText: text }).last().waitFor()

  it('disables every button at the root list and opens the root', async () => {
    await waitForCount(picker.locator('.tool-bar button'), 10)
    const buttons = picker.locator('.tool-bar button, .entry-table .row-rename, .entry-table .row-delete')
    for (const button of await buttons.all()) assert.ok(await button.isDisabled())
    await picker.locator('.folder-link', { hasText: root }).click()
    await picker.locator('.crumb', { hasText: root }).waitFor()
    assert.equal(await picker.locator('.tool-createFolder').isDisabled(), false)
  })

  it('creates a folder and opens it', async () => {
    await picker.locator('.tool-createFolder').click()
    const folder = dialog('sfm-dialog-folder')
    await folder.locator('.sfm-name-input input').fill('docs')
    await folder.locator('.el-dialog__footer button', { hasText: '提交' }).click()
    await success('创建文件夹成功')
    await folder.waitFor({ state: 'hidden' })
    const made = statSync(join(root, 'docs'))
    assert.ok(made.isDirectory())
    // the preset groups: "0755"
    assert.equal(made.mode & 0o777, 0o755)
    await row('docs').locator('.folder-link').click()
    await picker.locator('.crumb', { hasText: 'docs' }).waitFor()
  })

  it('uploads a file; its progress reaches 100 %', async () => {
    await picker.locator('.tool-uploadFile').click()
    const upload = dialog('sfm-dialog-upload')
    await upload.locator('.file-input').setInputFiles({ name: 'hello.bin', mimeType: 'application/octet-stream', buffer: content })
    await upload.locator('.upload-item .item-path', { hasText: '/hello.bin' }).waitFor()
    await upload.locator('.el-dialog__footer button', { hasText: '上传' }).click()
    await success('上传完成')
    await upload.waitFor({ state: 'hidden' })
    assert.equal(await upload.locator('.item-progress .el-progress__text').textContent(), '100%')
    assert.equal(await upload.locator('.item-progress .el-progress-bar__inner').evaluate((e) => e.style.backgroundColor), 'rgb(103, 194, 58)')
    assert.ok(readFileSync(join(root, 'docs', 'hello.bin')).equals(content))
    await row('hello.bin').waitFor()
    assert.equal(await row('hello.bin').locator('td').nth(2).textContent(), '300.00 KB')
  })

  it('renames the file', async () => {
    await row('hello.bin').locator('.row-rename').click()
    const rename = dialog('sfm-dialog-rename')
    const input = rename.locator('.sfm-name-input input')
    assert.equal(await input.inputValue(), 'hello.bin')
    await input.fill('renamed.bin')
    await rename.locator('.el-dialog__footer button', { hasText: '提交' }).click()
    await success('重命名成功')
    await row('renamed.bin').waitFor()
    assert.ok(existsSync(join(root, 'docs', 'renamed.bin')))
    assert.ok(!existsSync(join(root, 'docs', 'hello.bin')))
  })

  it('downloads the selected file and skips the selected folder', async () => {
    mkdirSync(join(root, 'docs', 'sub'))
    await picker.locator('.go-refresh').click()
    await row('sub').locator('.el-checkbox').click()
    await row('renamed.bin').locator('.el-checkbox').click()
    const first = page.waitForEvent('download')
    await picker.locator('.tool-download').click()
    const download = await first
    // the page starts several downloads 100 ms apart: room for one that must not come (the
    // wait can only hide a fault, never fail a sound client)
    await page.waitForTimeout(400)
    assert.equal(downloads.length, 1)
    assert.equal(download.suggestedFilename(), 'renamed.bin')
    assert.ok(readFileSync(await download.path()).equals(content))
  })

  it('an item the server refuses gives the warning with the number that failed', async () => {
    await page.locator('.el-message--success', { hasText: '上传完成' }).waitFor({ state: 'detached' })
    await picker.locator('.tool-uploadFile').click()
    const upload = dialog('sfm-dialog-upload')
    // "sub" is a folder already: the server cannot write a file there
    await upload.locator('.file-input').setInputFiles({ name: 'sub', mimeType: 'text/plain', buffer: Buffer.from('x') })
    await upload.locator('.file-input').setInputFiles({ name: 'ok.txt', mimeType: 'text/plain', buffer: Buffer.from('ok') })
    await upload.locator('.el-dialog__footer button', { hasText: '上传' }).click()
    await page.locator('.el-message--warning', { hasText: '上传失败: 1 / 2' }).waitFor()
    assert.equal(await page.locator('.el-message--success', { hasText: '上传完成' }).count(), 0)
    assert.deepEqual(await upload.locator('.upload-item.status-error .item-message').allTextContents(), ['目标路径是目录，无法写入文件'])
    assert.equal(readFileSync(join(root, 'docs', 'ok.txt'), 'utf8'), 'ok')
    await row('ok.txt').waitFor()
    await upload.locator('.el-dialog__footer button', { hasText: '关闭' }).click()
    await upload.waitFor({ state: 'hidden' })
  })

  it('uploads several files chosen at once; they all arrive', async () => {
    await picker.locator('.tool-uploadFile').click()
    const upload = dialog('sfm-dialog-upload')
    // four: more than one batch of three
    const files = ['one.txt', 'two.txt', 'three.txt', 'four.txt'].map((name) => ({
      name,
      mimeType: 'text/plain',
      buffer: randomBytes(2048),
    }))
    await upload.locator('.file-input').setInputFiles(files)
    await waitForCount(upload.locator('.upload-item'), files.length)
    assert.deepEqual(await upload.locator('.item-path').allTextContents(), files.map((f) => '/' + f.name))
    await upload.locator('.el-dialog__footer button', { hasText: '上传' }).click()
    await success('上传完成')
    await upload.waitFor({ state: 'hidden' })
    for (const { name, buffer } of files) {
      assert.ok(readFileSync(join(root, 'docs', name)).equals(buffer), name)
      await row(name).waitFor()
    }
  })

  it('finds the file by search and locates its folder', async () => {
    await picker.locator('.crumb-home').click()
    await picker.locator('.folder-link', { hasText: root }).click()
    await picker.locator('.tool-search').click()
    const drawer = page.locator('.el-drawer.sfm-drawer-search')
    await drawer.locator('.search-button').click()
    await page.locator('.el-message--error', { hasText: '请输入搜索内容' }).waitFor()
    await drawer.locator('.search-input input').fill('  RENAMED  ')
    await drawer.locator('.search-button').click()
    const hit = drawer.locator('.search-hits .el-table__row', { hasText: 'renamed.bin' })
    await hit.waitFor()
    await hit.locator('.hit-location').click()
    await row('renamed.bin').waitFor()
    await drawer.waitFor()
    await drawer.locator('.el-drawer__close-btn').click()
    await screenshot(page, 'file-manager-picker')
  })

  async function deletePrompt() {
    await row('renamed.bin').locator('.row-delete').click()
    const prompt = page.locator('.sfm-delete-prompt')
    const text = await prompt.locator('.el-message-box__message').textContent()
    const code = /^请输入删除文件验证码 : (\d{4})$/.exec(text.trim())?.[1]
    assert.ok(code, text)
    return { prompt, code }
  }

  it('refuses a wrong code with 输入错误 and deletes nothing', async () => {
    const { prompt, code } = await deletePrompt()
    await prompt.locator('input').fill(code === '1234' ? '4321' : '1234')
    await prompt.locator('button', { hasText: '确认' }).click()
    await prompt.locator('.el-message-box__errormsg', { hasText: '输入错误' }).waitFor()
    await prompt.locator('button', { hasText: '取消' }).click()
    await prompt.waitFor({ state: 'hidden' })
    assert.equal(deletes.length, 0)
    assert.ok(existsSync(join(root, 'docs', 'renamed.bin')))
  })

  it('deletes the file with the code shown', async () => {
    const { prompt, code } = await deletePrompt()
    await prompt.locator('input').fill(code)
    await prompt.locator('button', { hasText: '确认' }).click()
    await success('删除成功')
    await row('renamed.bin').waitFor({ state: 'detached' })
    assert.ok(!existsSync(join(root, 'docs', 'renamed.bin')))
    assert.deepEqual(deletes.map((d) => d.files), [[join(root, 'docs', 'renamed.bin')]])
  })

  it('hands the chosen file back to the resource form', async () => {
    await picker.locator('.crumb-home').click()
    await picker.locator('.el-dialog__footer button', { hasText: '选择文件' }).click()
    await page.locator('.el-message--warning', { hasText: '请选择文件' }).waitFor()
    await tickInPicker(picker, root, 'film.mp4')
    await picker.locator('.el-dialog__footer button', { hasText: '选择文件' }).click()
    await picker.waitFor({ state: 'hidden' })
    const episodes = page.locator('.el-drawer.resource-form .episode-row input')
    assert.deepEqual(await episodes.evaluateAll((inputs) => inputs.map((i) => i.value)), [join(root, 'film.mp4')])
  })
})
