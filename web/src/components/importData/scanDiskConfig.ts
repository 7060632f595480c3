import type { CoverPosterSize, ScanDiskConfig } from '@/setup/defaultConfig'

// The cover size an import sends: 0 × 0 for the adaptive size (-1), else the chosen entry's
// size; an index with no entry leaves the sizes as they are.
export function withCoverSize(config: ScanDiskConfig, sizes: CoverPosterSize[]): ScanDiskConfig {
  if (config.coverPosterType === -1) return { ...config, coverPosterWidth: 0, coverPosterHeight: 0 }
  const size = sizes[config.coverPosterType]
  return size ? { ...config, coverPosterWidth: size.width, coverPosterHeight: size.height } : config
}
