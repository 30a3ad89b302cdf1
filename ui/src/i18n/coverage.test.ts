// Every Chinese text the page can show has an English twin: the page's own texts, found in
// its sources, and the messages the engine and host raise, found in their C++ sources.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { beforeAll, describe, expect, it } from 'vitest';
import { catalogueOf } from '../catalogue/catalogue';
import { loadTestCore } from '../core/testCore';
import type { Dictionary } from './translate';
import { buildDictionary, pageTables } from './dictionary';
import { mergeTables } from './translate';

const here = path.dirname(fileURLToPath(import.meta.url));
const src = path.resolve(here, '..');
const repo = path.resolve(src, '../..');
const CJK = /[\u3400-\u9fff]/;

/** Chinese texts that stay Chinese in both languages (the button that leads back to Chinese). */
const STAYS_CHINESE = new Set(['中文', '切换到中文界面（窗口会重新载入）']);

let dictionary: Dictionary;
beforeAll(async () => {
  dictionary = buildDictionary(catalogueOf(await loadTestCore()).data);
});
const pageDictionary = mergeTables(pageTables);

function files(dir: string, keep: (file: string) => boolean): string[] {
  const out: string[] = [];
  for (const name of readdirSync(dir)) {
    const full = path.join(dir, name);
    if (statSync(full).isDirectory()) {
      if (!name.startsWith('build') && name !== 'node_modules' && name !== 'dictionary') out.push(...files(full, keep));
    } else if (keep(full)) out.push(full);
  }
  return out;
}

const pageSources = files(src, (f) => /\.(ts|tsx)$/.test(f) && !/\.test\.tsx?$|\.d\.ts$|testCore\.ts$/.test(f));

function literals(code: string): string[] {
  const found: string[] = [];
  for (const m of code.matchAll(/'((?:[^'\\\n]|\\.)*)'|"((?:[^"\\\n]|\\.)*)"|`((?:[^`\\$]|\\.)*)`/g)) {
    found.push(m[1] ?? m[2] ?? m[3]);
  }
  return found;
}

function hasTwin(text: string): boolean {
  const english = dictionary[text];
  return typeof english === 'string' && (english !== '' || STAYS_CHINESE.has(text) || !CJK.test(text));
}

const missing = (texts: Iterable<string>) => [...new Set(texts)].filter((text) => !hasTwin(text)).sort();

describe('dictionary coverage', () => {
  it('has an English twin for every Chinese text in the page sources', () => {
    const texts = pageSources.flatMap((f) => literals(readFileSync(f, 'utf8')).filter((s) => CJK.test(s)));
    expect(texts.length).toBeGreaterThan(40);
    expect(missing(texts)).toEqual([]);
  });

  it('knows every text that a view passes to the translator', () => {
    const keys = pageSources.flatMap((f) =>
      [...readFileSync(f, 'utf8').matchAll(/\bt\.t\(\s*(['"])((?:(?!\1)[^\\\n]|\\.)*)\1/g)].map((m) => m[2]),
    );
    expect(keys.length).toBeGreaterThan(20);
    expect(keys.filter((k) => !(k in dictionary))).toEqual([]);
  });

  it('keeps visible text out of the components: no text between tags, only translated keys', () => {
    const offenders = pageSources
      .filter((f) => f.endsWith('.tsx'))
      .flatMap((f) =>
        [...readFileSync(f, 'utf8').matchAll(/>([^<>{}\n]*)</g)]
          .map((m) => m[1].trim())
          .filter((text) => /[A-Za-z\u3400-\u9fff]/.test(text))
          .map((text) => `${path.basename(f)}: ${text}`),
      );
    expect(offenders).toEqual([]);
  });

  it('uses the same placeholders in both languages', () => {
    const placeholders = (s: string) => [...s.matchAll(/\{\d+\}/g)].map((m) => m[0]).sort().join();
    const differ = Object.entries(pageDictionary).filter(([zh, en]) => en !== '' && placeholders(zh) !== placeholders(en));
    expect(differ).toEqual([]);
  });

  it('leaves only the way back to Chinese untranslated', () => {
    const empty = Object.entries(pageDictionary).filter(([zh, en]) => en === '' && CJK.test(zh)).map(([zh]) => zh);
    expect(empty.sort()).toEqual([...STAYS_CHINESE].sort());
  });
});

describe('engine and host messages', () => {
  // Whole messages: a literal that is the entire argument of Failure, the template of a fill,
  // or a named message constant. Messages glued together with + cannot be matched back.
  const roots = ['engine', 'render', 'stats', 'modules', 'measured', 'board', 'verify', 'instruments', 'host'];
  const messages = roots
    .map((root) => path.join(repo, root))
    .filter((dir) => {
      try {
        return statSync(dir).isDirectory();
      } catch {
        return false;
      }
    })
    .flatMap((dir) => files(dir, (f) => /\.(cpp|h)$/.test(f) && !/_test\.cpp$|_fuzz\.cpp$/.test(f)))
    .flatMap((f) => {
      const code = readFileSync(f, 'utf8');
      const patterns = [
        /Failure\(\s*"((?:[^"\\\n]|\\.)*)"\s*\)/g,
        /\bfill(?:Template)?\(\s*"((?:[^"\\\n]|\\.)*)"\s*,/g,
        /constexpr\s+(?:const\s+)?char\s*(?:const\s*)?\*\s*k\w+\s*=\s*"((?:[^"\\\n]|\\.)*)"\s*;/g,
      ];
      return patterns.flatMap((p) => [...code.matchAll(p)].map((m) => m[1].replace(/\\"/g, '"')));
    })
    .filter((s) => CJK.test(s));

  it('has an English twin for every whole message the engine or the host can send', () => {
    expect(messages.length).toBeGreaterThan(5);
    expect(missing(messages)).toEqual([]);
  });
});
