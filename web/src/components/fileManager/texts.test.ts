import { describe, expect, it } from 'vitest'
import { sfmTextTables, sfmTexts } from './texts'

describe('file manager texts', () => {
  it('has 59 Chinese texts and 56 English ones', () => {
    expect(Object.keys(sfmTextTables.zhCn)).toHaveLength(59)
    expect(Object.keys(sfmTextTables.en)).toHaveLength(56)
    const missing = Object.keys(sfmTextTables.zhCn).filter((key) => !(key in sfmTextTables.en))
    expect(missing).toEqual(['confirm', 'warning', 'searchNoQuery'])
  })

  it.each([
    ['zhCn', 'deleteCode', '请输入删除文件验证码'],
    ['zhCn', 'uploadCompleted', '上传完成'],
    ['en', 'uploadCompleted', 'Upload completed'],
    ['en', 'confirm', ''],
    ['fr', 'selectFiles', '请选择文件'],
  ] as const)('%s %s reads %j', (lang, key, text) => {
    expect(sfmTexts(lang)(key)).toBe(text)
  })
})
