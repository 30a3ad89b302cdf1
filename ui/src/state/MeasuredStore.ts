// The measured-data track: the imported table, its analysis settings with their operation log,
// the last result and robustness report. Every change of the settings is logged, drops the
// report (it described other settings) and renders the figure again.
import type { CoreModule } from '../core/types';
import { FigureLoop } from '../measured/FigureLoop';
import {
  baseName,
  COLUMN_KEYS,
  freshSpec,
  LOG_LIMIT,
  MAX_STEPS,
  type ColumnMapping,
  type DeriveSettings,
  type DesignSettings,
  type MeasuredFile,
  type MeasuredResult,
  type MeasuredSpec,
  type ProcessingStep,
  type RobustnessReport,
  type VariableSettings,
} from '../measured/measuredSpec';
import { Store } from './Store';
import { UNTITLED } from './SimulationStore';

export type MeasuredTab = 'data' | 'results' | 'robustness' | 'export';

export interface MeasuredState {
  tab: MeasuredTab;
  file: MeasuredFile | null;
  spec: MeasuredSpec | null;
  result: MeasuredResult | null;
  error: string | null;
  busy: boolean;
  robustness: RobustnessReport | null;
  projectName: string;
}

/** The engine requests of the measured track. */
export interface MeasuredEngine {
  /** Null when a newer render of the same kind superseded this one before it ran. */
  renderMeasured(spec: unknown, scale: number): Promise<unknown>;
  loadMeasured(name: string, bytes: Uint8Array, known: readonly string[]): Promise<unknown>;
  robustness(spec: unknown): Promise<unknown>;
  blueprint(spec: unknown, seedCodes: readonly string[]): Promise<{ spec: unknown; notes: string[] }>;
}

export interface MeasuredDeps {
  engine: MeasuredEngine;
  core: Pick<CoreModule, 'newSeedCode' | 'measuredStepLabel'>;
  /** The stats module's seed prefix: blueprints are stats figures. */
  statsSeedPrefix: string;
  known: { list(): string[] };
  /** Closes an image in quantification: a new table takes the track back. */
  closeImage?: () => void;
  devicePixelRatio?: () => number;
  now?: () => Date;
}

/** What a blueprint request gives: a stats figure spec drawn from the table's description. */
export interface Blueprint {
  spec: unknown;
  notes: string[];
}

export const BLUEPRINT_SEED_COUNT = 8;
export const STEPS_CLEARED = '；之前的处理步骤已清空';
export const NO_REASON = '排除必须写明原因';
export const TOO_MANY_STEPS = '处理步骤最多 {0} 步';

const json = (value: unknown) => JSON.stringify(value);
const fill = (text: string, args: readonly unknown[]) => text.replace(/\{(\d+)\}/g, (whole, i: string) => (Number(i) < args.length ? String(args[Number(i)]) : whole));
const message = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** The fields of patch whose values differ from those in current. */
function changedFields<T extends object>(current: T, patch: Partial<T>): Partial<T> {
  const out: Partial<T> = {};
  for (const key of Object.keys(patch) as (keyof T)[]) {
    if (patch[key] !== undefined && json(patch[key]) !== json(current[key])) out[key] = patch[key];
  }
  return out;
}

/** What a partial change sets: its group and the fields it changed, in a fixed order. */
function settingOf(group: string, changed: object): string {
  return group + ':' + Object.keys(changed).sort().join(',');
}

export class MeasuredStore extends Store<MeasuredState> {
  /** The figure's pixels and render loop. */
  readonly figure: FigureLoop<MeasuredSpec, MeasuredResult>;
  private pending = 0;
  // The setting the last log entry describes: the next change of the same setting replaces that
  // entry, so typing a name or dragging a slider never pushes processing records out of the log.
  private lastSetting: string | null = null;
  private rendering = false;
  private readonly now: () => Date;

  constructor(private readonly deps: MeasuredDeps) {
    super({ tab: 'data', file: null, spec: null, result: null, error: null, busy: false, robustness: null, projectName: UNTITLED });
    this.now = deps.now ?? (() => new Date());
    this.figure = new FigureLoop<MeasuredSpec, MeasuredResult>(
      (spec, scale) => deps.engine.renderMeasured(spec, scale),
      {
        result: (result) => this.update({ result, error: null }),
        failed: (error) => this.update({ error }),
        rendering: (flag) => {
          this.rendering = flag;
          this.updateBusy();
        },
      },
      deps.devicePixelRatio,
    );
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

  /** Reads a table through the engine; on success it replaces the loaded one with fresh settings. */
  async importFile(name: string, bytes: Uint8Array): Promise<boolean> {
    let file: MeasuredFile;
    try {
      file = (await this.busyWith(() => this.deps.engine.loadMeasured(name, bytes, this.deps.known.list()))) as MeasuredFile;
    } catch (e) {
      this.update({ error: message(e) });
      return false;
    }
    const before = this.snapshot.file;
    const text = before
      ? fill('重新导入：原件由「{0}」（{1}）换为「{2}」（{3}）；之前的处理步骤已清空', [before.name, before.sha256.slice(0, 12), file.name, file.sha256.slice(0, 12)])
      : fill('导入「{0}」，SHA-256 {1}', [file.name, file.sha256]);
    const spec: MeasuredSpec = { ...freshSpec(file.sha256), log: [this.entry(text)] };
    this.deps.closeImage?.();
    this.install(file, spec, baseName(file.name));
    return true;
  }

  /** Installs an opened project's table, settings and name. */
  adopt(file: MeasuredFile, spec: MeasuredSpec, name: string) {
    this.install(file, spec, name);
  }

  close() {
    this.figure.clear();
    this.update({ file: null, spec: null, result: null, robustness: null, error: null, tab: 'data' });
  }

  /** A change of sheet or layout sets every column choice back to automatic. */
  setMapping(partial: Partial<ColumnMapping>) {
    const spec = this.snapshot.spec;
    if (!spec) return;
    const changed = changedFields(spec.mapping, partial);
    if (Object.keys(changed).length === 0) return;
    let mapping = { ...spec.mapping };
    if ('sheet' in changed || 'layout' in changed) for (const key of COLUMN_KEYS) mapping[key] = -1;
    mapping = { ...mapping, ...changed };
    this.change({ ...spec, mapping }, fill('更新列映射：{0}', [json(changed)]), settingOf('mapping', changed));
  }

  setVariable(partial: Partial<VariableSettings>) {
    const spec = this.snapshot.spec;
    if (!spec) return;
    const changed = changedFields(spec.variable, partial);
    if (Object.keys(changed).length === 0) return;
    this.change(
      { ...spec, variable: { ...spec.variable, ...changed } },
      fill('更新变量定义：{0}', [json(changed)]),
      settingOf('variable', changed),
    );
  }

  setDesign(partial: Partial<DesignSettings>) {
    const spec = this.snapshot.spec;
    if (!spec) return;
    const changed = changedFields(spec.design, partial);
    if (Object.keys(changed).length === 0) return;
    this.change(
      { ...spec, design: { ...spec.design, ...changed } },
      fill('更新实验设计：{0}', [json(changed)]),
      settingOf('design', changed),
    );
  }

  /**
   * Sets or removes the conversion. Another kind of conversion reads other values: the steps
   * made for the old values go, and the variable is read afresh.
   */
  setDerive(settings: DeriveSettings | null) {
    const spec = this.snapshot.spec;
    if (!spec) return;
    if (settings === null ? !spec.derive : json(settings) === json(spec.derive)) return;
    const next: MeasuredSpec = { ...spec };
    if (settings) next.derive = settings;
    else delete next.derive;
    const kindChanged = (spec.derive?.kind ?? null) !== (settings?.kind ?? null);
    const cleared = kindChanged && spec.steps.length > 0;
    if (kindChanged) {
      next.steps = [];
      next.variable = { ...spec.variable, name: '', unit: '', type: 'auto' };
    }
    const suffix = cleared ? STEPS_CLEARED : '';
    const text = settings ? fill('换算设置：{0}{1}', [json(settings), suffix]) : '取消换算，按表里的数值直接分析' + suffix;
    this.change(next, text);
  }

  /** A run of changes of one key (a dragged slider, a typed title) leaves one entry with the last value. */
  setStyle(key: string, value: unknown) {
    const spec = this.snapshot.spec;
    if (!spec || json(spec.style[key]) === json(value)) return;
    this.change(
      { ...spec, style: { ...spec.style, [key]: value } },
      fill('修改统计与显示样式：{0}={1}', [key, json(value)]),
      'style:' + key,
    );
  }

  /** Appends a step; an exclusion without its reason is refused with the engine's own words. */
  addStep(step: ProcessingStep) {
    const spec = this.snapshot.spec;
    if (!spec) return;
    if (step.kind === 'exclude-cells') {
      const note = step.note.trim();
      if (note === '') {
        this.update({ error: NO_REASON });
        return;
      }
      step = { ...step, note };
    }
    if (spec.steps.length >= MAX_STEPS) {
      this.update({ error: fill(TOO_MANY_STEPS, [MAX_STEPS]) });
      return;
    }
    this.change({ ...spec, steps: [...spec.steps, step] }, fill('添加处理：{0}', [this.label(step)]));
  }

  removeStep(index: number) {
    const spec = this.snapshot.spec;
    const step = spec?.steps[index];
    if (!spec || !step) return;
    this.change({ ...spec, steps: spec.steps.filter((_, i) => i !== index) }, fill('撤销处理：{0}', [this.label(step)]));
  }

  /** Computes the robustness report of the current settings. */
  async runRobustness(): Promise<void> {
    const spec = this.snapshot.spec;
    if (!spec || !this.usable) return;
    try {
      const report = (await this.busyWith(() => this.deps.engine.robustness(spec))) as RobustnessReport;
      // A report of settings that changed meanwhile describes nothing on screen.
      if (this.snapshot.spec === spec) this.update({ robustness: report, error: null });
    } catch (e) {
      if (this.snapshot.spec === spec) this.update({ error: message(e) });
    }
  }

  /** A stats figure spec from the table's description, or null with the error stored. */
  async makeBlueprint(): Promise<Blueprint | null> {
    const spec = this.snapshot.spec;
    if (!spec) return null;
    const seeds = Array.from({ length: BLUEPRINT_SEED_COUNT }, () => this.deps.core.newSeedCode(this.deps.statsSeedPrefix));
    try {
      const answer = await this.busyWith(() => this.deps.engine.blueprint(spec, seeds));
      this.update({ error: null });
      return { spec: answer.spec, notes: Array.isArray(answer.notes) ? answer.notes : [] };
    } catch (e) {
      this.update({ error: message(e) });
      return null;
    }
  }

  private install(file: MeasuredFile, spec: MeasuredSpec, projectName: string) {
    this.lastSetting = null;
    this.figure.clear();
    this.update({ file, spec, result: null, robustness: null, error: null, tab: 'data', projectName });
    if (!file.refused) this.figure.render(spec);
  }

  private change(spec: MeasuredSpec, text: string, setting: string | null = null) {
    const continues = setting !== null && setting === this.lastSetting;
    this.lastSetting = setting;
    const kept = continues ? spec.log.slice(0, -1) : spec.log;
    const next = { ...spec, log: [...kept, this.entry(text)].slice(-LOG_LIMIT) };
    this.update({ spec: next, robustness: null, error: null });
    if (this.usable) this.figure.render(next);
  }

  private entry(text: string) {
    return { at: this.now().toISOString(), text };
  }

  private label(step: ProcessingStep): string {
    return this.deps.core.measuredStepLabel(step) ?? '';
  }

  private async busyWith<T>(run: () => Promise<T>): Promise<T> {
    this.pending++;
    this.updateBusy();
    try {
      return await run();
    } finally {
      this.pending--;
      this.updateBusy();
    }
  }

  private updateBusy() {
    const busy = this.pending > 0 || this.rendering;
    if (busy !== this.snapshot.busy) this.update({ busy });
  }
}
