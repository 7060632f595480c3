import { fileURLToPath, URL } from 'node:url'
import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'
import Components from 'unplugin-vue-components/vite'
import { ElementPlusResolver } from 'unplugin-vue-components/resolvers'

// The server carries dist/ inside its program and serves it at the site root.
export default defineConfig({
  plugins: [
    vue(),
    // the component kit's pieces (and their styles) come in where a template uses them, so a
    // view's chunk carries the parts it needs. Only the kit is resolved: our own components are
    // imported by hand (scanning src/components would turn the global icon <VideoPlay> into the
    // player). The generated declaration file is not kept.
    Components({ resolvers: [ElementPlusResolver({ importStyle: 'css' })], dirs: [], dts: false }),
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
