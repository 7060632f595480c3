import mitt from 'mitt'
import type { Resource } from './types'

// Page-wide events; every payload is one object.
export type BusEvents = {
  'resource-dialog-play-start': { resourceId: string; dramaSeriesId: string }
  playClound: { resourceId: string; dramaSeriesId: string; playSrc: string }
  'edit-resource': { resource: Resource }
  'edit-resource-tag': { resource: Resource }
  'delete-resource-success': void
  // a resource was created (added) or changed by the resource form or the tag dialog
  'resource-saved': { resource: Resource; added: boolean }
  // the import drawer finished a run: the list starts again from its first page
  'resources-imported': void
}

export const eventBus = mitt<BusEvents>()
