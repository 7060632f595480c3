import { fileURLToPath, URL } from 'node:url'
import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'
import Components from 'unplugin-vue-components/vite'
import { ElementPlusResolver } from 'unplugin-vue-components/resolvers'
import { inlineHeadScript } from './plugins/inlineHeadScript'

// The start script (everything the entry imports statically) comes as two files that the page
// lists for preloading, so the browser fetches and compiles them side by side instead of one
// large file in a row: the framework, router, store and HTTP kit, and the rest. What the lazy
// views add stays in their own chunks. (Putting the component kit in a file of its own made the
// bundle keep every kit component its index re-exports.)
// (Helpers the bundler adds have ids starting with a NUL; they go with the framework so that the
// two files do not import each other.)
const startFramework = /^\0|node_modules\/(@vue|vue|vue-router|pinia|axios)\//
type ChunkMeta = {
  getModuleIds: () => IterableIterator<string>
  getModuleInfo: (id: string) => { isEntry: boolean; importedIds: readonly string[] } | null
}
let startModules: Set<string> | undefined
function startChunks(id: string, { getModuleIds, getModuleInfo }: ChunkMeta) {
  if (!startModules) {
    const found = new Set<string>()
    const queue = [...getModuleIds()].filter((m) => getModuleInfo(m)?.isEntry)
    while (queue.length) {
      const next = queue.pop()!
      // the kit's index re-exports every component: taking it in would take them all, while
      // the bundle keeps only the few that are used
      if (found.has(next) || /element-plus\/es\/index\.mjs$/.test(next)) continue
      found.add(next)
      queue.push(...(getModuleInfo(next)?.importedIds ?? []))
    }
    startModules = found
  }
  return startModules.has(id) && startFramework.test(id) ? 'start-vue' : undefined
}

// The server carries dist/ inside its program and serves it at the site root.
export default defineConfig({
  plugins: [
    vue(),
    // the component kit's pieces (and their styles) come in where a template uses them, so a
    // view's chunk carries the parts it needs. Only the kit is resolved: our own components are
    // imported by hand (scanning src/components would turn the global icon <VideoPlay> into the
    // player). The generated declaration file is not kept.
    Components({ resolvers: [ElementPlusResolver({ importStyle: 'css' })], dirs: [], dts: false }),
    // the requests the first screen waits on leave while the page is parsed
    inlineHeadScript(fileURLToPath(new URL('./src/boot/earlyRequests.ts', import.meta.url))),
  ],
  base: '/',
  resolve: {
    alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) },
  },
  build: {
    // every picture stays a file of its own (the header icon is served as an asset)
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
    reportCompressedSize: false,
    rollupOptions: { output: { manualChunks: startChunks } },
  },
  test: {
    // the unit tests are plain functions; a file that needs a DOM says so in its first line
    // ("@vitest-environment happy-dom"). Worker threads start faster than processes; each file
    // still gets its own module graph, so its mocks apply.
    environment: 'node',
    pool: 'threads',
    include: ['src/**/*.test.ts'],
    // the resolver's style imports are plain CSS files inside the kit's package
    server: { deps: { inline: [/element-plus/] } },
  },
})
