import { displayConfigForSettings, type DisplayConfig } from '@/setup/defaultConfig'
import type { FilesBases } from '@/utils/types'

export interface FilesBaseEdit {
  info: { id: string; name: string; sort: number; addTime: string | null; status: boolean }
  mainPerformerBasesId: string
  relatedPerformerBases: string[]
  config: DisplayConfig
}

// The form's own copy of a files base: its record, its performer-base links and the display
// configuration limited to the keys the defaults know.
export function filesBaseEdit(record: FilesBases): FilesBaseEdit {
  const relations = record.filesRelatedPerformerBases ?? []
  return {
    info: { id: record.id, name: record.name, sort: record.sort, addTime: record.addTime, status: record.status },
    mainPerformerBasesId: relations.find((r) => r.main)?.performerBases_id ?? '',
    relatedPerformerBases: relations.map((r) => r.performerBases_id),
    config: displayConfigForSettings(record.filesBasesSetting?.config_json_data),
  }
}

// The save body, or undefined when the related list lacks the main performer base.
export function filesBaseSaveBody(edit: FilesBaseEdit) {
  if (!edit.relatedPerformerBases.includes(edit.mainPerformerBasesId)) return undefined
  return {
    id: edit.info.id,
    info: edit.info,
    config: JSON.stringify(edit.config),
    mainPerformerBasesId: edit.mainPerformerBasesId,
    relatedPerformerBases: edit.relatedPerformerBases,
  }
}
