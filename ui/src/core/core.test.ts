// The page runs under the host's content-security policy, which allows WebAssembly but not
// evaluating strings as script: the core's JavaScript must not build functions from text
// (embind does unless the core is linked with -sDYNAMIC_EXECUTION=0).
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const coreDir =
  process.env.TESSALY_CORE_DIR ?? path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../build/core');

describe('the core under the page policy', () => {
  it('evaluates no strings as script', () => {
    const source = readFileSync(path.join(coreDir, 'tessaly-core.mjs'), 'utf8');
    const evaluating = [...source.matchAll(/new Function\s*\(|\beval\s*\(/g)].map((m) => source.slice(m.index - 40, m.index + 40));
    expect(evaluating).toEqual([]);
  });
});
