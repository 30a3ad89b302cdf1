// The figure board: its plan, the last board render, the slot being edited in the generate tab
// and the report of the last design link. Every plan change goes through the core's normaliser,
// drops the link report (it described another plan) and renders the board again; a new name
// alone changes nothing drawn and renders nothing.
import type { CoreBoardRules } from '../core/board';
import type { CoreModule } from '../core/types';
import type { Lang } from '../i18n/translate';
import { FigureLoop } from '../measured/FigureLoop';
import type { FigureSpec, TagStyle } from '../spec/figureSpec';
import {
  MAX_SLOTS,
  type BoardExportAnswer,
  type BoardExportOptions,
  type BoardPlan,
  type BoardResult,
  type BoardSlot,
  type BoardTemplate,
  type DesignConditions,
  type LinkReportEntry,
  type SlotContent,
} from '../board/types';
import { Store } from './Store';

export interface BoardState {
  plan: BoardPlan;
  result: BoardResult | null;
  error: string | null;
  /** Id of the slot whose figure is open in the generate tab. */
  editing: string | null;
  linkReport: LinkReportEntry[] | null;
  busy: boolean;
}

/** The core's board rules (C++ shared with the engine). */
export type BoardCore = CoreBoardRules & Pick<CoreModule, 'newSeedCode'>;

export interface BoardEngine {
  /** Null when a newer board render superseded this one before it ran. */
  renderBoard(plan: unknown, scale: number): Promise<unknown>;
  exportBoard(plan: unknown, options: unknown): Promise<unknown>;
}

export interface BoardDeps {
  engine: BoardEngine;
  core: BoardCore;
  /** A catalogued module's shown name and seed prefix; null for any other id. */
  module(id: string): { name: string; seedPrefix: string } | null;
  /** The interface language: template plans are written in it. */
  lang: Lang;
  /** Hex digits that decide template seed and cohort codes; the core draws fresh ones without. */
  entropy?: () => string;
  now?: () => number;
  devicePixelRatio?: () => number;
}

/** The board's first render comes before its size is known: small, so it comes quickly. */
export const FIRST_BOARD_SCALE = 0.6;
export const MAX_TITLE = 40;
const COHORT_PREFIX = 'CH';
const MAX_NAME = 80;
const MAX_COLUMNS = 4;

export class BoardStore extends Store<BoardState> {
  readonly figure: FigureLoop<BoardPlan, BoardResult>;
  private counter = 0;
  private rendered = false;

  constructor(private readonly deps: BoardDeps) {
    super({ plan: deps.core.boardTemplatePlan('', deps.lang, deps.entropy?.()), result: null, error: null, editing: null, linkReport: null, busy: false });
    this.figure = new FigureLoop<BoardPlan, BoardResult>(
      (plan, scale) => deps.engine.renderBoard(plan, scale),
      {
        result: (result) => this.update({ result, error: null }),
        failed: (error) => this.update({ error }),
        rendering: (busy) => {
          if (busy !== this.snapshot.busy) this.update({ busy });
        },
      },
      deps.devicePixelRatio,
      { firstScale: FIRST_BOARD_SCALE, drawable: (answer) => answer.ready === true },
    );
  }

  get full(): boolean {
    return this.snapshot.plan.slots.length >= MAX_SLOTS;
  }

  /** The paper templates, in their order. */
  templates(): BoardTemplate[] {
    return this.deps.core.boardTemplates();
  }

  /** Simulated slots whose module has a design link. */
  get linkable(): number {
    return this.deps.core.boardLinkableCount(this.snapshot.plan);
  }

  /** A fresh cohort code proposal. */
  newCohortCode(): string {
    return this.deps.core.newSeedCode(COHORT_PREFIX);
  }

  slot(id: string): BoardSlot | undefined {
    return this.snapshot.plan.slots.find((s) => s.id === id);
  }

  /** Renders the plan once when the board is first shown; changes render by themselves. */
  show(): void {
    if (!this.rendered) this.render();
  }

  /** Replaces the plan by a template's, or by a blank plan for an empty id. */
  useTemplate(id: string): void {
    this.install(this.deps.core.boardTemplatePlan(id, this.deps.lang, this.deps.entropy?.()));
  }

  /** Installs an opened plan. */
  adopt(plan: unknown): void {
    this.install(this.deps.core.boardNormalizePlan(plan));
  }

  rename(text: string): void {
    const name = Array.from(text).slice(0, MAX_NAME).join('');
    this.update((s) => ({ plan: { ...s.plan, name } }));
  }

  setColumns(n: number): void {
    this.change({ ...this.snapshot.plan, columns: Math.min(MAX_COLUMNS, Math.max(1, Math.round(n))) });
  }
  setPurpose(purpose: string): void {
    this.change({ ...this.snapshot.plan, purpose });
  }
  setLang(lang: Lang): void {
    this.change({ ...this.snapshot.plan, lang });
  }
  setTag(tag: Partial<TagStyle>): void {
    const plan = this.snapshot.plan;
    this.change({ ...plan, tag: { ...plan.tag, ...tag } });
  }

  patchSlot(id: string, partial: Partial<Omit<BoardSlot, 'id'>>): void {
    this.editSlot(id, (slot) => ({ ...slot, ...partial }));
  }

  /** Swaps the slot with its neighbour; nothing at the ends. */
  move(id: string, step: -1 | 1): void {
    const slots = this.snapshot.plan.slots;
    const from = slots.findIndex((s) => s.id === id);
    if (from < 0) return;
    this.moveTo(id, from + step);
  }

  /** Puts the slot at a position (a dragged row); nothing outside the list. */
  moveTo(id: string, to: number): void {
    const slots = [...this.snapshot.plan.slots];
    const from = slots.findIndex((s) => s.id === id);
    if (from < 0 || to < 0 || to >= slots.length || to === from) return;
    const [slot] = slots.splice(from, 1);
    slots.splice(to, 0, slot);
    this.change({ ...this.snapshot.plan, slots });
  }

  remove(id: string): void {
    const plan = this.snapshot.plan;
    if (!plan.slots.some((s) => s.id === id)) return;
    if (this.snapshot.editing === id) this.update({ editing: null });
    this.change({ ...plan, slots: plan.slots.filter((s) => s.id !== id) });
  }

  /** Appends a simulated slot; false when the board is full. */
  addSim(spec: FigureSpec, title: string): boolean {
    if (this.full) return false;
    const id = 'u' + (this.deps.now ?? Date.now)().toString(36) + (this.counter++).toString(36);
    const slot: BoardSlot = { id, title: Array.from(title).slice(0, MAX_TITLE).join(''), hint: '', span: 1, content: { kind: 'sim', spec } };
    this.change({ ...this.snapshot.plan, slots: [...this.snapshot.plan.slots, slot] });
    return true;
  }

  /** Appends a placeholder of a module; in-vivo modules join the board's animal cohort. */
  addModule(moduleId: string): boolean {
    const module = this.deps.module(moduleId);
    if (!module || this.full) return false;
    const { core } = this.deps;
    const cohort = core.isCohortBoundModule(moduleId) ? (this.snapshot.plan.conditions.cohortCode ?? null) : null;
    const spec = core.boardModuleSlotSpec(moduleId, core.newSeedCode(module.seedPrefix), cohort);
    return spec !== null && this.addSim(spec, module.name);
  }

  /** The slot becomes simulated with this spec. */
  storeSim(id: string, spec: FigureSpec): void {
    this.editSlot(id, (slot) => withoutPlaceholder({ ...slot, content: { kind: 'sim', spec } }));
  }

  /** The slot takes measured content; a simulated spec it held waits as its placeholder. */
  replaceWith(id: string, content: SlotContent): void {
    this.editSlot(id, (slot) => ({ ...slot, content, ...(slot.content.kind === 'sim' ? { placeholder: slot.content.spec } : {}) }));
  }

  /** A slot with a placeholder becomes that simulated figure again. */
  revert(id: string): void {
    const slot = this.slot(id);
    if (!slot?.placeholder) return;
    this.storeSim(id, slot.placeholder);
  }

  setEditing(id: string | null): void {
    this.update({ editing: id });
  }

  setConditions(conditions: DesignConditions): void {
    this.change({ ...this.snapshot.plan, conditions: this.deps.core.boardNormalizeConditions(conditions) });
  }

  /** Pushes the shared design into the simulated slots and keeps the report. */
  link(): void {
    const { plan, report } = this.deps.core.boardLinkDesign(this.snapshot.plan);
    this.change(plan);
    this.update({ linkReport: report });
  }

  exportBoard(options: BoardExportOptions): Promise<BoardExportAnswer> {
    return this.deps.engine.exportBoard(this.snapshot.plan, options) as Promise<BoardExportAnswer>;
  }

  private editSlot(id: string, edit: (slot: BoardSlot) => BoardSlot): void {
    const plan = this.snapshot.plan;
    if (!plan.slots.some((s) => s.id === id)) return;
    this.change({ ...plan, slots: plan.slots.map((s) => (s.id === id ? edit(s) : s)) });
  }

  private install(plan: BoardPlan): void {
    this.figure.clear();
    this.update({ plan, result: null, error: null, editing: null, linkReport: null });
    this.render();
  }

  private change(plan: BoardPlan): void {
    this.update({ plan: this.deps.core.boardNormalizePlan(plan), linkReport: null });
    this.render();
  }

  private render(): void {
    this.rendered = true;
    this.figure.render(this.snapshot.plan);
  }
}

function withoutPlaceholder(slot: BoardSlot): BoardSlot {
  const { placeholder: _dropped, ...rest } = slot;
  return rest;
}
