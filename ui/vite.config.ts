// Build and test configuration of the page. The WebAssembly core (with the module catalogue)
// comes from the engine's own build (./dev build), never from a copy kept here.
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';
import type { Plugin } from 'vite';

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = path.resolve(here, '..', 'build');
const coreModule = path.resolve(process.env.TESSALY_CORE_DIR ?? path.join(buildDir, 'core'), 'tessaly-core.mjs');

function coreExists(): Plugin {
  return {
    name: 'tessaly-core-check',
    buildStart() {
      if (!existsSync(coreModule)) throw new Error(`${coreModule} is missing: run ./dev build (or set TESSALY_CORE_DIR)`);
    },
  };
}

export default defineConfig({
  plugins: [react(), coreExists()],
  resolve: { alias: { '@core': coreModule } },
  server: { fs: { allow: [here, path.dirname(coreModule)] } },
  build: { outDir: 'dist', assetsInlineLimit: 0, sourcemap: false },
  test: {
    include: ['src/**/*.test.{ts,tsx}'],
    environment: 'node',
  },
});
