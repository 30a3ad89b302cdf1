// The measured-data track: the imported table, its analysis spec and results.
import { Store } from './Store';
import { UNTITLED } from './SimulationStore';

export type MeasuredTab = 'data' | 'results' | 'robustness' | 'export';

/** The engine's description of an imported table. */
export interface MeasuredFile {
  sha256: string;
  name: string;
  size: number;
  kind: string;
  sheets: string[];
  refused?: string;
}

export interface MeasuredState {
  tab: MeasuredTab;
  file: MeasuredFile | null;
  spec: unknown;
  result: unknown;
  error: string | null;
  busy: boolean;
  robustness: unknown;
  projectName: string;
}

/** The file name without its last extension. */
export function baseName(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

export class MeasuredStore extends Store<MeasuredState> {
  constructor() {
    super({ tab: 'data', file: null, spec: null, result: null, error: null, busy: false, robustness: null, projectName: UNTITLED });
  }

  /** Whether the measured tabs can be used: a table is loaded and not refused. */
  get usable(): boolean {
    const file = this.snapshot.file;
    return file !== null && !file.refused;
  }

  setTab(tab: MeasuredTab) {
    this.update({ tab });
  }
  setProjectName(projectName: string) {
    this.update({ projectName });
  }
  /** A newly imported table; its name becomes the project name. */
  setFile(file: MeasuredFile, spec: unknown = null) {
    this.update({ file, spec, result: null, error: null, robustness: null, tab: 'data', projectName: baseName(file.name) });
  }
  closeFile() {
    this.update({ file: null, spec: null, result: null, error: null, robustness: null, tab: 'data' });
  }
  setSpec(spec: unknown) {
    this.update({ spec });
  }
  setResult(result: unknown, error: string | null) {
    this.update({ result, error });
  }
  setError(error: string | null) {
    this.update({ error });
  }
  setBusy(busy: boolean) {
    this.update({ busy });
  }
  setRobustness(robustness: unknown) {
    this.update({ robustness });
  }
}
