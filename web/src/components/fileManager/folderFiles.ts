import { folderFilePath, singleFilePath } from './uploadItems'

export interface PickedFile {
  file: File
  path: string
}

// The parts of the File System Access API used here (not yet in TypeScript's DOM types).
interface DirectoryHandle {
  kind: 'directory'
  name: string
  values(): AsyncIterable<DirectoryHandle | FileHandle>
}
interface FileHandle {
  kind: 'file'
  name: string
  getFile(): Promise<File>
}
type WindowWithPicker = Window & { showDirectoryPicker?: () => Promise<DirectoryHandle> }

async function filesOfHandle(folder: DirectoryHandle, root: string, dirs: string[], out: PickedFile[]) {
  for await (const handle of folder.values()) {
    if (handle.kind === 'file') out.push({ file: await handle.getFile(), path: folderFilePath(root, dirs, handle.name) })
    else await filesOfHandle(handle, root, [...dirs, handle.name], out)
  }
}

// Every file of a folder the user picks with the browser's folder picker; undefined when the
// browser has none. Cancelling the picker gives an empty list.
export async function pickFolderFiles(): Promise<PickedFile[] | undefined> {
  const picker = (window as WindowWithPicker).showDirectoryPicker
  if (!picker) return undefined
  let folder: DirectoryHandle
  try {
    folder = await picker.call(window)
  } catch {
    return []
  }
  const out: PickedFile[] = []
  await filesOfHandle(folder, folder.name, [], out)
  return out
}

function readAllEntries(reader: FileSystemDirectoryReader): Promise<FileSystemEntry[]> {
  // a directory reader hands its entries over in pieces until it gives an empty one
  return new Promise((resolve, reject) => {
    const all: FileSystemEntry[] = []
    const next = () =>
      reader.readEntries((part) => {
        if (part.length === 0) return resolve(all)
        all.push(...part)
        next()
      }, reject)
    next()
  })
}

const fileOfEntry = (entry: FileSystemFileEntry) => new Promise<File>((resolve, reject) => entry.file(resolve, reject))

async function filesOfFolder(folder: FileSystemDirectoryEntry, root: string, dirs: string[], out: PickedFile[]) {
  for (const child of await readAllEntries(folder.createReader())) {
    if (child.isFile) out.push({ file: await fileOfEntry(child as FileSystemFileEntry), path: folderFilePath(root, dirs, child.name) })
    else await filesOfFolder(child as FileSystemDirectoryEntry, root, [...dirs, child.name], out)
  }
}

// The files of a drop: a dropped file goes in alone, a dropped folder with its files below it.
export async function droppedFiles(transfer: DataTransfer): Promise<PickedFile[]> {
  // the entries must be taken before the first await: the drop's list is emptied afterwards
  const entries = Array.from(transfer.items)
    .filter((item) => item.kind === 'file')
    .map((item) => item.webkitGetAsEntry())
  const out: PickedFile[] = []
  for (const entry of entries) {
    if (!entry) continue
    if (entry.isFile) out.push({ file: await fileOfEntry(entry as FileSystemFileEntry), path: singleFilePath(entry.name) })
    else await filesOfFolder(entry as FileSystemDirectoryEntry, entry.name, [], out)
  }
  return out
}
