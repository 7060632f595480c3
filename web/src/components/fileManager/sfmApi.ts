import { sfmFetch } from './sfmFetch'
import type { FileEntry, SfmAnswer } from './types'

const base = '/api/sfm/'

// One JSON call of the file manager. It never throws: a transport failure becomes status false
// with the fetch layer's text, shown like a refusal by the server.
async function post<T>(entry: string, body: Record<string, unknown>): Promise<SfmAnswer<T>> {
  try {
    return await sfmFetch<SfmAnswer<T>>(base + entry, 'POST', body)
  } catch (error) {
    return { status: false, statusCode: 1, msg: (error as Error)?.message || String(error) }
  }
}

export const sfmApi = {
  pathDir: (path: string) => post<FileEntry[]>('pathDir', { path }),
  searchFiles: (path: string, search: string) => post<FileEntry[]>('searchFiles', { path, search }),
  createFile: (name: string, path: string) => post<boolean>('createFile', { name, path }),
  createFolder: (name: string, path: string, permissions: string) => post<boolean>('createFolder', { name, path, permissions }),
  copyFile: (path: string, files: string[]) => post<boolean>('copyFile', { path, files }),
  moveFile: (path: string, files: string[]) => post<boolean>('moveFile', { path, files }),
  compressFile: (path: string, files: string[]) => post<boolean>('compressFile', { path, files }),
  permissionsFile: (files: string[], permissions: string, subFiles: boolean) =>
    post<boolean>('permissionsFile', { files, permissions, sub_files: subFiles }),
  deleteFile: (path: string, files: string[]) => post<boolean>('deleteFile', { path, files }),
  renameFile: (name: string, path: string) => post<boolean>('renameFile', { name, path }),
  unCompressFile: (file: string) => post<boolean>('unCompressFile', { file }),
}

export const uploadFileUrl = base + 'uploadFile'

// The download is a page navigation, so the browser saves the file itself.
export const downloadFileUrl = (path: string) => `${base}downloadFile?filePath=${encodeURIComponent(path)}`
