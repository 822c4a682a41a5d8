// Builds the front end into one folder of files that the application embeds:
// the page, one style sheet, the entry module and the shell's client modules
// as chunks of their own (loaded on first use). The output folder can be
// moved out of the source tree with `--outDir`, as the CMake build does.
import { defineConfig } from 'vite';

export default defineConfig({
  base: '/',
  publicDir: false,
  esbuild: { jsx: 'automatic', jsxImportSource: 'preact' },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    target: 'es2020',
    reportCompressedSize: false,
    // The one style sheet is named like the entry module it belongs to.
    rollupOptions: { output: { assetFileNames: 'assets/index-[hash][extname]' } },
  },
  test: {
    include: ['tests/unit/**/*.test.{js,jsx}'],
    environment: 'node',
  },
});
