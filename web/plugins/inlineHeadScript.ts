import { build } from 'esbuild'
import type { Plugin } from 'vite'

// Bundles a browser script on its own and writes it into the top of the page's head as a
// classic inline script, so that it runs while the page is parsed, before the styles and the
// module scripts have arrived (a script placed after a stylesheet would wait for it). Imports
// resolve by tsconfig.json ("@/..." included).
export function inlineHeadScript(entry: string): Plugin {
  return {
    name: 'trovix-inline-head-script',
    async transformIndexHtml() {
      const bundled = await build({
        entryPoints: [entry],
        bundle: true,
        write: false,
        format: 'iife',
        minify: true,
        target: 'es2020',
        logLevel: 'silent',
      })
      return [{ tag: 'script', children: bundled.outputFiles[0].text.trim(), injectTo: 'head-prepend' }]
    },
  }
}
