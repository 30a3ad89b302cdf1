import { beforeAll, describe, expect, it, vi } from 'vitest';
import { catalogueOf, type Catalogue } from '../catalogue/catalogue';
import { loadTestCore } from '../core/testCore';
import type { CoreModule } from '../core/types';
import { MemoryStorage, UI_LANG_KEY, type KeyValueStorage } from '../persist/localEntries';
import { LanguageSwitch, SWITCH_WARNING } from './LanguageSwitch';
import { SimulationStore } from './SimulationStore';

let core: CoreModule;
let catalogue: Catalogue;
beforeAll(async () => {
  core = await loadTestCore();
  catalogue = catalogueOf(core);
});

function setup(lang: 'zh' | 'en', storage: KeyValueStorage = new MemoryStorage()) {
  let now = 1_000_000;
  const store = new SimulationStore({ catalogue, core, lang }, 'foundation');
  const notices: unknown[] = [];
  store.subscribe(() => notices.push(store.snapshot.notice));
  const reload = vi.fn();
  const button = new LanguageSwitch({ store, storage, lang, reload, now: () => now });
  return { store, storage, reload, button, notices, wait: (ms: number) => (now += ms) };
}

describe('LanguageSwitch', () => {
  it('warns twice and does not reload for clicks 7 seconds apart', () => {
    const { button, reload, notices, storage, wait } = setup('zh');
    button.click();
    wait(7000);
    button.click();
    expect(reload).not.toHaveBeenCalled();
    expect(notices.filter((n) => (n as { text?: string })?.text === SWITCH_WARNING)).toHaveLength(2);
    expect(storage.getItem(UI_LANG_KEY)).toBeNull();
  });

  it.each([
    ['zh', 'en', 6000],
    ['en', 'zh', 2000],
  ] as const)('from %s stores %s and reloads on a second click %i ms later', (lang, next, gap) => {
    const { button, reload, notices, storage, store, wait } = setup(lang);
    button.click();
    wait(gap);
    button.click();
    expect(storage.getItem(UI_LANG_KEY)).toBe(next);
    expect(reload).toHaveBeenCalledTimes(1);
    expect(notices).toEqual([{ kind: 'warn', text: SWITCH_WARNING }]); // the first warning is the only notice
    expect(store.snapshot.notice?.text).toBe(SWITCH_WARNING);
  });

  it('does not reload when the language cannot be stored', () => {
    const refusing: KeyValueStorage = { getItem: () => null, setItem: () => { throw new Error('quota'); } };
    const { button, reload, wait } = setup('zh', refusing);
    button.click();
    wait(100);
    button.click();
    expect(reload).not.toHaveBeenCalled();
  });
});
