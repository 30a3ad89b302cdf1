// The language button: the first click warns that the window reloads; a second click within
// 6 seconds stores the other language and reloads.
import { writeUiLang, type KeyValueStorage } from '../persist/localEntries';
import type { Lang } from '../i18n/translate';
import type { SimulationStore } from './SimulationStore';

export const SWITCH_WARNING = '切换界面语言会重新载入窗口，没有保存的内容会丢失。确认的话，再点一次语言按钮。';
export const CONFIRM_WINDOW_MS = 6000;

export interface LanguageSwitchDeps {
  store: SimulationStore;
  storage: KeyValueStorage | null;
  lang: Lang;
  reload: () => void;
  now?: () => number;
}

export class LanguageSwitch {
  private warnedAt: number | null = null;

  constructor(private readonly deps: LanguageSwitchDeps) {}

  click(): void {
    const now = (this.deps.now ?? Date.now)();
    if (this.warnedAt !== null && now - this.warnedAt <= CONFIRM_WINDOW_MS) {
      // A refused write must not reload: the page would come back in the same language.
      if (writeUiLang(this.deps.storage, this.deps.lang === 'en' ? 'zh' : 'en')) this.deps.reload();
      return;
    }
    this.warnedAt = now;
    this.deps.store.setNotice({ kind: 'warn', text: SWITCH_WARNING });
  }
}
