// Build and test configuration of the page. The WebAssembly core and the module catalogue
// come from the engine's own build (./dev build), never from copies kept here.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { fileURLToPath, pathToFileURL } from 'node:url';
import path from 'node:path';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';
import type { Plugin } from 'vite';

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = path.resolve(here, '..', 'build');
export const coreModule = path.resolve(process.env.TESSALY_CORE_DIR ?? path.join(buildDir, 'core'), 'tessaly-core.mjs');
const executable = process.env.TESSALY_EXE ?? path.join(buildDir, 'tessaly');

// A core that exports the catalogue itself needs no copy in the page.
async function coreHasCatalogue(): Promise<boolean> {
  const { default: createCore } = await import(pathToFileURL(coreModule).href);
  const core = await createCore({ wasmBinary: readFileSync(coreModule.replace(/\.mjs$/, '.wasm')) });
  return typeof core.catalogue === 'function';
}

// For a core without a catalogue export: the catalogue (module metas and picker groups) as the
// engine prints it, so page and engine still share one source.
function catalogue(): Plugin {
  const id = 'virtual:tessaly-catalogue';
  return {
    name: 'tessaly-catalogue',
    resolveId: (source) => (source === id ? '\0' + id : null),
    async load(resolved) {
      if (resolved !== '\0' + id) return null;
      if (await coreHasCatalogue()) return 'export default null;';
      if (!existsSync(executable)) {
        throw new Error(`${executable} is missing: run ./dev build (or set TESSALY_EXE)`);
      }
      const json = execFileSync(executable, ['modules', '--json'], { encoding: 'utf8', maxBuffer: 64 << 20 });
      return `export default ${JSON.stringify(JSON.parse(json))};`;
    },
  };
}

function coreExists(): Plugin {
  return {
    name: 'tessaly-core-check',
    buildStart() {
      if (!existsSync(coreModule)) throw new Error(`${coreModule} is missing: run ./dev build (or set TESSALY_CORE_DIR)`);
    },
  };
}

export default defineConfig({
  plugins: [react(), catalogue(), coreExists()],
  resolve: { alias: { '@core': coreModule } },
  server: { fs: { allow: [here, path.dirname(coreModule)] } },
  build: { outDir: 'dist', assetsInlineLimit: 0, sourcemap: false },
  test: {
    include: ['src/**/*.test.{ts,tsx}'],
    environment: 'node',
  },
});
