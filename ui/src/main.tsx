// Start-up: decide the language, open a fresh engine session, load the core, build the stores,
// start the preview loop, draw the page, then open the file the window was started with.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './app/App';
import { AppProvider, type AppServices } from './app/AppContext';
import { catalogueOf } from './catalogue/catalogue';
import { loadCore } from './core/core';
import { HttpEngineLink } from './engine/channel';
import { EngineClient } from './engine/EngineClient';
import { chooseFileAccess, hostLaunchFile } from './files/fileAccess';
import { openProject } from './flows/projectFlows';
import { buildDictionary } from './i18n/dictionary';
import { detectLanguage } from './i18n/language';
import { Translator } from './i18n/translate';
import { ExportRecordQueue, KnownFingerprints, pageStorage } from './persist/localEntries';
import { BoardStore } from './state/BoardStore';
import { LaneStore } from './state/LaneStore';
import { LanguageSwitch } from './state/LanguageSwitch';
import { MeasuredStore } from './state/MeasuredStore';
import { PreviewLoop } from './preview/PreviewLoop';
import { SimulationStore } from './state/SimulationStore';
import './styles.css';

// The first module in picker order that the engine can draw so far; the module picker and its
// forms will choose from the whole catalogue.
const PREVIEW_MODULE = 'foundation';

interface HostInfo {
  mode: 'desktop' | 'browser';
  /** The desktop host's TSY_UI_LANG, for a page that runs outside a browser. */
  uiLang?: string;
}

async function hostInfo(): Promise<HostInfo> {
  try {
    const info = (await (await fetch('/host/info')).json()) as { mode?: unknown; uiLang?: unknown };
    if (info.mode !== 'desktop') return { mode: 'browser' };
    return { mode: 'desktop', uiLang: typeof info.uiLang === 'string' ? info.uiLang : undefined };
  } catch {
    return { mode: 'browser' };
  }
}

async function start(root: HTMLElement) {
  // In serve mode the address's token has become a cookie by now: keep it out of the history.
  if (new URLSearchParams(location.search).has('token')) history.replaceState(null, '', location.pathname);
  const storage = pageStorage();
  const info = await hostInfo();
  const lang = detectLanguage(storage, undefined, info.uiLang);
  document.documentElement.lang = lang === 'en' ? 'en' : 'zh-CN';
  const client = new EngineClient(new HttpEngineLink(), lang);
  try {
    const core = await loadCore();
    const catalogue = catalogueOf(core);
    const translator = new Translator(lang, buildDictionary(catalogue.data));
    const sim = new SimulationStore({ catalogue, core, lang }, PREVIEW_MODULE);
    const preview = new PreviewLoop(sim, client);
    const known = new KnownFingerprints(storage);
    const lanes = new LaneStore({ engine: client, known, lang, text: (text, args) => translator.t(text, args) });
    const measured = new MeasuredStore({
      engine: client,
      core,
      statsSeedPrefix: catalogue.meta('stats').seedPrefix,
      known,
      closeImage: () => lanes.close(),
    });
    const services: AppServices = {
      catalogue,
      core,
      client,
      files: chooseFileAccess(info.mode, (text) => translator.t(text)),
      translator,
      languageSwitch: new LanguageSwitch({ store: sim, storage, lang, reload: () => location.reload() }),
      sim,
      measured,
      lanes,
      board: new BoardStore({
        engine: client,
        core,
        module: (id) => (catalogue.has(id) ? { name: translator.t(catalogue.meta(id).name), seedPrefix: catalogue.meta(id).seedPrefix } : null),
        lang,
      }),
      preview,
      known,
      exportRecords: new ExportRecordQueue(storage),
    };
    preview.start();
    // End-to-end tests drive the stores directly when their harness asks for it.
    const scope = globalThis as { __TSY_E2E__?: unknown; __tsyPage?: AppServices };
    if (scope.__TSY_E2E__ === true) scope.__tsyPage = services;
    root.textContent = '';
    createRoot(root).render(
      <StrictMode>
        <AppProvider value={services}>
          <App />
        </AppProvider>
      </StrictMode>,
    );
    // A project file named when the window was started goes through the open button's flow.
    if (info.mode === 'desktop') void openProject(services, () => hostLaunchFile());
  } catch (e) {
    // Before the dictionary exists: the page's own tables still translate this line.
    const translator = new Translator(lang, buildDictionary({ modules: [], groups: [] }));
    root.textContent = translator.t('启动失败：{0}', [e instanceof Error ? e.message : String(e)]);
  }
}

void start(document.getElementById('root')!);
