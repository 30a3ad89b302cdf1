// Everything the views share: the stores, the engine client, the translator and the
// language button, handed down once from start-up.
import { createContext, useContext } from 'react';
import type { Catalogue } from '../catalogue/catalogue';
import type { EngineClient } from '../engine/EngineClient';
import type { FileAccess } from '../files/fileAccess';
import type { Translator } from '../i18n/translate';
import type { BoardStore } from '../state/BoardStore';
import type { LaneStore } from '../state/LaneStore';
import type { LanguageSwitch } from '../state/LanguageSwitch';
import type { MeasuredStore } from '../state/MeasuredStore';
import type { PreviewLoop } from '../preview/PreviewLoop';
import type { SimulationStore } from '../state/SimulationStore';
import type { CoreModule } from '../core/types';
import type { ExportRecordQueue, KnownFingerprints } from '../persist/localEntries';

export interface AppServices {
  catalogue: Catalogue;
  core: CoreModule;
  client: EngineClient;
  files: FileAccess;
  translator: Translator;
  languageSwitch: LanguageSwitch;
  sim: SimulationStore;
  measured: MeasuredStore;
  lanes: LaneStore;
  board: BoardStore;
  preview: PreviewLoop;
  /** Fingerprints of the simulated exports made on this machine. */
  known: KnownFingerprints;
  exportRecords: ExportRecordQueue;
}

const AppContext = createContext<AppServices | null>(null);

export const AppProvider = AppContext.Provider;

export function useApp(): AppServices {
  const services = useContext(AppContext);
  if (!services) throw new Error('useApp outside AppProvider');
  return services;
}
