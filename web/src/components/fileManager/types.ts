import type { ApiResult } from '@/utils/request'

// An entry as the server lists it (folder listing and search).
export interface FileEntry {
  name: string
  // "file" or "directory"
  type: string
  is_dir: boolean
  permissions: string
  size: number
  modified_at: string
  path: string
}

// The server's answer envelope, as the rest of the client knows it.
export type SfmAnswer<T = unknown> = ApiResult<T>

export type EntryType = 'directory' | 'file'
export type ColumnKey = 'name' | 'permissions' | 'size' | 'modifiedAt' | 'operate'
export type ToolKey =
  | 'createFile' | 'createFolder' | 'uploadFile' | 'download' | 'search' | 'copy' | 'move' | 'compress' | 'permissions' | 'delete'
// a tool-bar button; paste shows whenever the clipboard holds paths
export type ToolAction = ToolKey | 'paste'
export type RowKey = 'download' | 'extract' | 'permissions' | 'rename' | 'delete'

export const allEntryTypes: EntryType[] = ['directory', 'file']
export const allColumns: ColumnKey[] = ['name', 'permissions', 'size', 'modifiedAt', 'operate']
export const allTools: ToolKey[] = [
  'createFile', 'createFolder', 'uploadFile', 'download', 'search', 'copy', 'move', 'compress', 'permissions', 'delete',
]
// the row buttons in the order they are shown
export const allRowButtons: RowKey[] = ['download', 'extract', 'permissions', 'rename', 'delete']
