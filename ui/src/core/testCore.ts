// The core for unit tests under node, which cannot fetch the .wasm by URL: hand it the bytes.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import createCore from '@core';
import type { CoreModule } from './types';

const coreDir =
  process.env.TESSALY_CORE_DIR ?? path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../build/core');

let loading: Promise<CoreModule> | null = null;

export function loadTestCore(): Promise<CoreModule> {
  loading ??= createCore({ wasmBinary: readFileSync(path.join(coreDir, 'tessaly-core.wasm')) });
  return loading;
}
