// The interface language, decided once when the page loads: a harness override, then the
// stored setting, then the environment where the page runs outside a browser; else Chinese.
import { readUiLang, type KeyValueStorage } from '../persist/localEntries';
import type { Lang } from './translate';

export function detectLanguage(
  storage: KeyValueStorage | null,
  override: unknown = (globalThis as { __TSY_UI_LANG__?: unknown }).__TSY_UI_LANG__,
  environment: string | undefined = typeof process === 'undefined' ? undefined : process.env?.TSY_UI_LANG,
): Lang {
  if (override === 'zh' || override === 'en') return override;
  if (readUiLang(storage) === 'en') return 'en';
  return environment === 'en' ? 'en' : 'zh';
}
