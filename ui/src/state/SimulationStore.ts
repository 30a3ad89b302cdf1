// The simulation track and the page frame: track, tab, project name, the current figure spec
// with its preset, the last render result, and the notice bar.
import type { Catalogue, ModuleMeta } from '../catalogue/catalogue';
import type { CoreModule, FieldLimits, ModuleRules } from '../core/types';
import type { RenderResult } from '../engine/EngineClient';
import type { Lang } from '../i18n/translate';
import {
  initialSpec,
  textOf,
  withText,
  type AddedLabel,
  type FigureSpec,
  type HistoryEntry,
  type TagStyle,
  type TextSettings,
} from '../spec/figureSpec';
import { logChange, HISTORY_LIMIT, type ChangeRun } from './changeHistory';
import { rulesOf } from './moduleRules';
import { isTransient, NOTE_JOINER, NOTICE_LIFETIME_MS, type Notice } from './notice';
import { Store } from './Store';

export type Track = 'sim' | 'measured';
export type SimulationTab = 'generate' | 'results' | 'layout' | 'export' | 'verify' | 'guide';

export interface ExportOptions {
  scale: 1 | 2 | 3 | 4 | 5;
  dpi: 150 | 300 | 600;
}

/** A render result without its pixels. */
export type RenderSummary = Omit<RenderResult, 'rgba'>;

export interface SimulationState {
  track: Track;
  tab: SimulationTab;
  projectName: string;
  spec: FigureSpec;
  presetId: string;
  exportOptions: ExportOptions;
  result: RenderSummary | null;
  rendering: boolean;
  renderError: string | null;
  notice: Notice | null;
  wbQualityConfirmed: Readonly<Record<string, boolean>>;
}

/** An opened simulation project. */
export interface ProjectState {
  name: string;
  spec: FigureSpec;
  exportOptions: ExportOptions;
}

export const UNTITLED = '未命名';
export const SAMPLE_LOCKED = '当前样本已锁定。如需更换随机样本，请先点击工具栏「样本已锁定」解锁';
const LOCKED = '已锁定当前随机样本';
const UNLOCKED = '已解除随机样本锁定';
const NEW_SAMPLE = '已更换一批随机样本';
const BASELINE_ENTRY = '存为新基线：此后的「与基线之差」和「手动修改」都相对这一刻计算';
export const BASELINE_SAVED = '已存为新基线';

export interface SimulationDeps {
  catalogue: Catalogue;
  core: CoreModule;
  lang: Lang;
  now?: () => Date;
}

function hasParam(meta: ModuleMeta, key: string): boolean {
  return meta.paramSchema.groups.some((g) =>
    ((g as { fields?: { key?: string }[] }).fields ?? []).some((f) => f.key === key),
  );
}

export class SimulationStore extends Store<SimulationState> {
  private noticeTimer: ReturnType<typeof setTimeout> | null = null;
  // Per module, the spec and preset the user left it with, until the page reloads.
  private readonly remembered = new Map<string, { spec: FigureSpec; presetId: string }>();
  private readonly now: () => Date;
  // The run of single-entry edits that the last history entry describes.
  private run: ChangeRun | null = null;

  constructor(
    private readonly deps: SimulationDeps,
    firstModule: string = deps.catalogue.first.id,
  ) {
    const meta = deps.catalogue.meta(firstModule);
    super({
      track: 'sim',
      tab: 'generate',
      projectName: UNTITLED,
      spec: initialSpec(deps.core, meta, deps.lang),
      presetId: meta.presets[0]?.id ?? '',
      exportOptions: { scale: 2, dpi: 300 },
      result: null,
      rendering: false,
      renderError: null,
      notice: null,
      wbQualityConfirmed: {},
    });
    this.now = deps.now ?? (() => new Date());
  }

  get meta(): ModuleMeta {
    return this.deps.catalogue.meta(this.snapshot.spec.moduleId);
  }

  /** The current module's edit rules, or null. */
  get rules(): ModuleRules | null {
    return rulesOf(this.deps.core, this.meta);
  }

  /** Form hints for the current params and style (empty for modules without rules). */
  get limits(): FieldLimits {
    const { spec } = this.snapshot;
    return this.rules?.limits(spec.params, spec.style, spec.seedCode) ?? {};
  }

  setTrack(track: Track) {
    this.update({ track });
  }
  setTab(tab: SimulationTab) {
    this.update({ tab });
  }
  setProjectName(projectName: string) {
    this.update({ projectName });
  }
  setExportOptions(options: Partial<ExportOptions>) {
    this.update((s) => ({ exportOptions: { ...s.exportOptions, ...options } }));
  }

  /** Shows a notice (or none); ok and info notices clear themselves after 6 seconds. */
  setNotice(notice: Notice | null) {
    if (this.noticeTimer !== null) clearTimeout(this.noticeTimer);
    this.noticeTimer = null;
    const shown = notice ? { ...notice } : null;
    this.update({ notice: shown });
    if (shown && isTransient(shown)) {
      this.noticeTimer = setTimeout(() => {
        this.noticeTimer = null;
        if (this.snapshot.notice === shown) this.update({ notice: null });
      }, NOTICE_LIFETIME_MS);
    }
  }

  setModule(id: string) {
    const s = this.snapshot;
    if (!this.deps.catalogue.has(id) || id === s.spec.moduleId) return;
    this.remembered.set(s.spec.moduleId, { spec: s.spec, presetId: s.presetId });
    const meta = this.deps.catalogue.meta(id);
    const back = this.remembered.get(id);
    const base = back?.spec ?? initialSpec(this.deps.core, meta, this.deps.lang);
    const spec = withText({ ...base, purpose: s.spec.purpose, tag: { ...s.spec.tag } }, {
      ...textOf(base),
      lang: textOf(s.spec).lang,
    });
    this.run = null;
    this.update({ spec, presetId: back?.presetId ?? meta.presets[0]?.id ?? '', result: null, renderError: null });
  }

  /** Installs a spec from elsewhere (a blueprint, a board slot) and shows it. */
  loadSpec(spec: FigureSpec) {
    const s = this.snapshot;
    this.remembered.set(s.spec.moduleId, { spec: s.spec, presetId: s.presetId });
    this.run = null;
    this.update({
      spec,
      presetId: '',
      result: null,
      renderError: null,
      track: 'sim',
      tab: 'generate',
      wbQualityConfirmed: { ...s.wbQualityConfirmed, [spec.moduleId]: true },
    });
  }

  loadProject(state: ProjectState) {
    this.run = null;
    this.update((s) => ({
      projectName: state.name,
      spec: state.spec,
      exportOptions: state.exportOptions,
      presetId: '',
      result: null,
      renderError: null,
      wbQualityConfirmed: { ...s.wbQualityConfirmed, [state.spec.moduleId]: true },
    }));
  }

  setParam(key: string, value: unknown) {
    this.setParamsPatch({ [key]: value });
  }

  /** Changes parameters through the schemas; the preset becomes "modified". */
  setParamsPatch(patch: Record<string, unknown>) {
    const spec = this.snapshot.spec;
    this.applyValues({ ...spec.params, ...patch }, spec.style, spec.seedCode);
    this.update({ presetId: '' });
  }

  setStyle(key: string, value: unknown) {
    this.setStylesPatch({ [key]: value });
  }

  /** Changes style through the schemas; the preset stays. */
  setStylesPatch(patch: Record<string, unknown>) {
    const spec = this.snapshot.spec;
    this.applyValues(spec.params, { ...spec.style, ...patch }, spec.seedCode);
  }

  setViewMode(viewMode: string) {
    this.setSpec({ ...this.snapshot.spec, viewMode });
  }
  setTag(tag: Partial<TagStyle>) {
    const spec = this.snapshot.spec;
    this.setSpec({ ...spec, tag: { ...spec.tag, ...tag } });
  }
  setPurpose(purpose: string) {
    this.setSpec({ ...this.snapshot.spec, purpose });
  }

  setLang(lang: Lang) {
    this.editText((t) => ({ ...t, lang }));
  }
  setRelabel(base: string, text: string) {
    this.setRelabels([[base, text]]);
  }
  /** Renames labels; an empty name removes the renaming. */
  setRelabels(pairs: readonly (readonly [string, string])[]) {
    this.editText((t) => {
      const relabel = { ...t.relabel };
      for (const [base, text] of pairs) {
        if (text === '') delete relabel[base];
        else relabel[base] = text;
      }
      return { ...t, relabel };
    });
  }
  toggleHideLabel(base: string) {
    this.editText((t) => {
      const hidden = t.hidden ?? [];
      return { ...t, hidden: hidden.includes(base) ? hidden.filter((h) => h !== base) : [...hidden, base] };
    });
  }
  addCustomLabel(label: Partial<AddedLabel>) {
    this.editText((t) => {
      const added = t.added ?? [];
      const taken = new Set(added.map((a) => a.id));
      let n = added.length + 1;
      while (taken.has(`lbl-${n}`)) n++;
      return { ...t, added: [...added, { text: '', ...label, id: label.id ?? `lbl-${n}` }] };
    });
  }
  updateCustomLabel(id: string, patch: Partial<AddedLabel>) {
    this.editText((t) => ({ ...t, added: (t.added ?? []).map((a) => (a.id === id ? { ...a, ...patch, id } : a)) }));
  }
  removeCustomLabel(id: string) {
    this.editText((t) => ({ ...t, added: (t.added ?? []).filter((a) => a.id !== id) }));
  }
  clearRelabels() {
    this.editText((t) => ({ ...t, relabel: {} }));
  }

  /** Whether the sample may not change: the spec's lock, or the stats module's own switch. */
  get seedLocked(): boolean {
    const spec = this.snapshot.spec;
    return spec.seedLocked === true || (spec.moduleId === 'stats' && spec.params.seedLocked === true);
  }

  newSeed() {
    if (this.refuseLocked()) return;
    const spec = this.snapshot.spec;
    const seedCode = this.deps.core.newSeedCode(this.meta.seedPrefix);
    this.setSpec(this.withHistory({ ...spec, seedCode }, { key: `seed-${seedCode}`, text: NEW_SAMPLE }));
  }

  toggleSeedLock() {
    const spec = this.snapshot.spec;
    const locked = !this.seedLocked;
    const params = hasParam(this.meta, 'seedLocked') ? { ...spec.params, seedLocked: locked } : spec.params;
    this.setSpec(this.logged({ ...spec, params, seedLocked: locked }, spec.params, []));
    this.setNotice({ kind: 'info', text: locked ? LOCKED : UNLOCKED });
  }

  /** A new seed code, and every free parameter drawn by the core's schema randomiser. */
  randomizeAll() {
    if (this.refuseLocked()) return;
    const { core } = this.deps;
    const spec = this.snapshot.spec;
    const seedCode = core.newSeedCode(this.meta.seedPrefix);
    const generator = core.generatorFromText(`randomize\u0000${seedCode}`);
    const rules = this.rules;
    let params: Record<string, unknown>;
    try {
      params = rules ? rules.randomize(spec.params, generator) : core.randomizeRecord(this.meta.paramSchema, spec.params, generator);
    } finally {
      generator.dispose();
    }
    this.applyValues(params, spec.style, seedCode);
    this.update({ presetId: '' });
  }

  /** The module's own clearing transform (empties the signal, keeps the design), where it has one. */
  clear() {
    const spec = this.snapshot.spec;
    const params = this.deps.core.clearParams(spec.moduleId, spec.params);
    if (!params) return;
    this.applyValues(params, spec.style, spec.seedCode);
    this.update({ presetId: '' });
  }

  /** The preset with this id (or the first), normalised against the current seed code. */
  applyPreset(id: string) {
    const meta = this.meta;
    const preset = meta.presets.find((p) => p.id === id) ?? meta.presets[0];
    const spec = this.snapshot.spec;
    const locked = this.seedLocked;
    const params: Record<string, unknown> = { ...(preset?.params ?? {}) };
    const style: Record<string, unknown> = { ...(preset?.style ?? {}) };
    if (locked && hasParam(meta, 'seedLocked')) params.seedLocked = true;
    if ((meta.id === 'wb' || meta.id === 'wb-membrane') && !('blotStyle' in style) && 'blotStyle' in spec.style) {
      style.blotStyle = spec.style.blotStyle;
    }
    const values = this.deps.core.normalizeSpecValues(meta, spec.seedCode, params, style, null);
    const next: FigureSpec = { ...spec, params: values.params, style: values.style };
    if (locked) next.seedLocked = true;
    if (meta.hasRules) {
      next.baseline = { seedCode: spec.seedCode, params: values.params };
      next.history = [];
    }
    this.run = null;
    this.setSpec(next);
    this.update({ presetId: preset?.id ?? '' });
    this.showNotes(values.notes);
  }

  /**
   * A direct data edit (a dragged handle, a typed cell, a lock) through the module's rule. base
   * is the parameters the edit is relative to: a drag passes those of its pointer-down, so every
   * frame restates the whole drag instead of adding to the last frame. A refusal is an error
   * notice and leaves the spec as it was.
   */
  applyEdit(edit: Record<string, unknown>, base?: Record<string, unknown>) {
    const rules = this.rules;
    if (!rules) return;
    const spec = this.snapshot.spec;
    const answer = rules.applyEdit(base ?? spec.params, edit);
    if (answer.error !== undefined || !answer.params) {
      this.setNotice({ kind: 'error', text: answer.error ?? '' });
      return;
    }
    this.applyValues(answer.params, spec.style, spec.seedCode);
    this.update({ presetId: '' });
  }

  /** Rebases the parameters through the rule and makes them, with the seed code, the baseline. */
  saveBaseline() {
    const rules = this.rules;
    if (!rules) return;
    const spec = this.snapshot.spec;
    const params = rules.rebase(spec.params);
    const next = this.logged({ ...spec, params, baseline: { seedCode: spec.seedCode, params } }, spec.params, [
      { key: 'baseline', text: BASELINE_ENTRY },
    ]);
    this.setSpec(next);
    this.setNotice({ kind: 'ok', text: BASELINE_SAVED });
  }

  confirmWbQuality(moduleId: string, blotStyle: string) {
    this.update((s) => ({ wbQualityConfirmed: { ...s.wbQualityConfirmed, [moduleId]: true } }));
    if (this.snapshot.spec.moduleId === moduleId) this.setStyle('blotStyle', blotStyle);
  }
  reopenWbQuality(moduleId: string) {
    this.update((s) => ({ wbQualityConfirmed: { ...s.wbQualityConfirmed, [moduleId]: false } }));
  }

  setResult(result: RenderSummary | null, error: string | null) {
    this.update({ result, renderError: error });
  }
  setRendering(rendering: boolean) {
    this.update({ rendering });
  }

  private setSpec(spec: FigureSpec) {
    this.update({ spec });
  }

  private editText(edit: (text: TextSettings) => TextSettings) {
    const spec = this.snapshot.spec;
    this.setSpec(withText(spec, edit(textOf(spec))));
  }

  private refuseLocked(): boolean {
    if (!this.seedLocked) return false;
    this.setNotice({ kind: 'warn', text: SAMPLE_LOCKED });
    return true;
  }

  // Normalises new values through the module's schemas; repair notes become one warn notice.
  private applyValues(params: Record<string, unknown>, style: Record<string, unknown>, seedCode: string) {
    const spec = this.snapshot.spec;
    const values = this.deps.core.normalizeSpecValues(this.meta, seedCode, params, style, {
      params: spec.params,
      style: spec.style,
    });
    let next: FigureSpec = { ...spec, seedCode, params: values.params, style: values.style };
    if (hasParam(this.meta, 'seedLocked')) next.seedLocked = values.params.seedLocked === true;
    const seedEntry = seedCode !== spec.seedCode ? [{ key: `seed-${seedCode}`, text: NEW_SAMPLE }] : [];
    next = this.logged(next, spec.params, seedEntry);
    this.setSpec(next);
    this.showNotes(values.notes);
  }

  private showNotes(notes: readonly string[]) {
    if (notes.length > 0) this.setNotice({ kind: 'warn', text: notes.join(NOTE_JOINER) });
  }

  // The spec with its history extended by the rule's description of the parameter change.
  private logged(spec: FigureSpec, before: Record<string, unknown>, extra: { key: string; text: string }[]): FigureSpec {
    const rules = this.rules;
    if (!spec.history) return spec;
    if (!rules) return extra.reduce((s, e) => this.withHistory(s, e), spec);
    const at = this.now().toISOString();
    const { history, run } = logChange(spec.history, this.run, (a, b) => rules.describeChange(a, b), before, spec.params, extra, at);
    this.run = run;
    return { ...spec, history };
  }

  private withHistory(spec: FigureSpec, entry: { key: string; text: string }): FigureSpec {
    if (!spec.history) return spec;
    this.run = null;
    const history: HistoryEntry[] = [...spec.history, { at: this.now().toISOString(), ...entry }];
    return { ...spec, history: history.slice(-HISTORY_LIMIT) };
  }
}
