import { describe, expect, it } from 'vitest';
import { MemoryStorage, UI_LANG_KEY } from '../persist/localEntries';
import { detectLanguage } from './language';

function storage(value?: string) {
  const s = new MemoryStorage();
  if (value !== undefined) s.setItem(UI_LANG_KEY, value);
  return s;
}

describe('detectLanguage', () => {
  it.each([
    ['override wins over storage', 'zh', 'en', 'en', 'zh'],
    ['override en', 'en', undefined, undefined, 'en'],
    ['unknown override is ignored', 'fr', 'en', undefined, 'en'],
    ['stored en', undefined, 'en', undefined, 'en'],
    ['stored EN is Chinese', undefined, 'EN', undefined, 'zh'],
    ['stored english is Chinese', undefined, 'english', undefined, 'zh'],
    ['environment en', undefined, undefined, 'en', 'en'],
    ['stored zh leaves the environment to decide', undefined, 'zh', 'en', 'en'],
    ['nothing at all', undefined, undefined, undefined, 'zh'],
  ])('%s', (_name, override, stored, env, lang) => {
    expect(detectLanguage(storage(stored), override, env)).toBe(lang);
  });
});
