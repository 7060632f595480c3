export interface ImportRow {
  path: string
  // true once its import request has answered
  status: boolean
  msg: string
}

export const importRows = (paths: string[]): ImportRow[] => paths.map((path) => ({ path, status: false, msg: '' }))

// Imports the rows strictly one after another: the next request goes out only after the previous
// one answered, and none once `stopped` says so. Answers how many were sent and how many failed.
export async function runImportRows(
  rows: ImportRow[],
  send: (row: ImportRow) => Promise<{ status: boolean; msg: string }>,
  stopped: () => boolean,
  answered: (index: number) => void = () => {},
): Promise<{ sent: number; failed: number; stopped: boolean }> {
  let failed = 0
  for (let index = 0; index < rows.length; index++) {
    if (stopped()) return { sent: index, failed, stopped: true }
    const answer = await send(rows[index])
    if (!answer.status) {
      rows[index].msg = answer.msg
      failed++
    }
    rows[index].status = true
    answered(index)
  }
  return { sent: rows.length, failed, stopped: false }
}

// The message after a completed run: success only when nothing failed.
export const importResultText = (failed: number) => (failed === 0 ? '导入成功' : `导入完成，${failed} 条导入失败`)

// "1:05" from milliseconds
export function elapsedText(ms: number): string {
  const seconds = Math.max(0, Math.floor(ms / 1000))
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`
}
