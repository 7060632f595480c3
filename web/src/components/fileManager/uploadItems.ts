export type UploadStatus = 'pending' | 'uploading' | 'success' | 'error'

export interface UploadItem {
  id: number
  file: File
  // where the file goes below the upload folder
  path: string
  progress: number
  message: string
  status: UploadStatus
}

// A file picked alone goes straight into the upload folder.
export const singleFilePath = (name: string) => '/' + name

// A file found in a picked or dropped folder keeps the folder's name and its place below it:
// photos/2024/a.jpg.
export function folderFilePath(folderName: string, relativeDirs: string[], name: string): string {
  return [folderName, ...relativeDirs, name].join('/')
}

// Adds the file unless its path is listed already; answers whether it was added.
export function addUploadItem(items: UploadItem[], file: File, path: string, nextId: () => number): boolean {
  if (items.some((item) => item.path === path)) {
    console.log('文件路径已存在:', path)
    return false
  }
  items.push({ id: nextId(), file, path, progress: 0, message: '', status: 'pending' })
  return true
}

export const progressColor = (progress: number) => (progress >= 100 ? '#67C23A' : '#409EFF')

// Groups of `size`, in order.
export function batchesOf<T>(list: T[], size = 3): T[][] {
  const batches: T[][] = []
  for (let i = 0; i < list.length; i += size) batches.push(list.slice(i, i + size))
  return batches
}

// Uploads batch after batch; a batch starts once the previous one has finished. A transfer that
// fails (throws) ends the run: later batches do not start and the failure is passed on.
export async function runBatches<T>(list: T[], upload: (item: T) => Promise<void>, size = 3): Promise<void> {
  for (const batch of batchesOf(list, size)) {
    const results = await Promise.allSettled(batch.map(upload))
    const failed = results.find((r): r is PromiseRejectedResult => r.status === 'rejected')
    if (failed) throw failed.reason
  }
}

// Items of a finished run that the server refused.
export const refusedCount = (items: UploadItem[]) => items.filter((item) => item.status === 'error').length
