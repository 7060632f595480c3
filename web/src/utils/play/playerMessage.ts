import { ElMessage, type MessageHandler } from 'element-plus'

// The server's texts for an episode it cannot play, as the user reads them.
const refusalTexts: Record<string, string> = { 'File not found': '视频文件不存在' }

// Why an episode does not play, from the server's refusal of its play facts: said in Chinese,
// with the server's own text beside it.
export function refusalText(serverText: string): string {
  const said = refusalTexts[serverText]
  return said ? `${said}（${serverText}）` : `无法播放：${serverText}`
}

// A player's error message: at most one per source, and it goes with the source (a new source, a
// reset, the player leaving the page), so it never lies over what the user turns to next.
export function playerMessage() {
  let shown: MessageHandler | undefined
  let said = false
  return {
    show(text: string) {
      if (said) return
      said = true
      shown = ElMessage({ type: 'error', message: text, duration: 5000, showClose: true })
    },
    close() {
      shown?.close()
      shown = undefined
      said = false
    },
  }
}
