// The figure board's plan rules in the core: normalisation, paper templates, module slots and
// design links. The rules are the engine's own C++ (board/plan); these are their types.
import type { FigureSpec, TagStyle } from '../spec/figureSpec';

export type SlotContent =
  | { kind: 'sim'; spec: FigureSpec }
  | { kind: 'measured'; spec: unknown; name: string }
  | { kind: 'lanes'; spec: unknown; name: string }
  | { kind: 'empty' };

export interface BoardSlot {
  id: string;
  title: string;
  hint: string;
  span: number;
  content: SlotContent;
  /** The simulated spec a measured or lanes slot replaced. */
  placeholder?: FigureSpec;
}

export interface DesignConditions {
  groups: string[];
  effect: number[];
  cohortCode?: string;
  animalsPerGroup?: number;
}

export interface BoardPlan {
  name: string;
  template: string;
  columns: number;
  purpose: string;
  lang: 'zh' | 'en';
  tag: TagStyle;
  slots: BoardSlot[];
  conditions: DesignConditions;
}

/** What the design link did to one slot (empty slots get none). */
export interface LinkReportEntry {
  id: string;
  title: string;
  text: string;
}

/** A paper template as the picker lists it. */
export interface BoardTemplate {
  id: string;
  label: string;
  labelEn: string;
  story: string;
  storyEn: string;
  columns: number;
  /** Number of slots. */
  slots: number;
}

/** The board part of the core module. */
export interface CoreBoardRules {
  boardNormalizePlan(plan: unknown): BoardPlan;
  boardNormalizeConditions(conditions: unknown): DesignConditions;
  boardTemplates(): BoardTemplate[];
  /**
   * The template's plan ('' or an unknown id: the blank plan), its texts in lang. The entropy
   * decides the seed and cohort codes (fresh random when omitted); year defaults to this year.
   */
  boardTemplatePlan(id: string, lang: 'zh' | 'en', entropyHex?: string, year?: number): BoardPlan;
  /** A new slot spec of a catalogued module; null for any other id. */
  boardModuleSlotSpec(moduleId: string, seedCode: string, cohortCode: string | null): FigureSpec | null;
  boardLinkDesign(plan: unknown): { plan: BoardPlan; report: LinkReportEntry[] };
  boardLinkableCount(plan: unknown): number;
  /** Upper case, A–Z, 0–9 and '-', at most 24 characters; null when no letter or digit remains. */
  normalizeCohortCode(text: string): string | null;
  /** ivis, longitudinal, exvivo, histology and survival. */
  isCohortBoundModule(moduleId: string): boolean;
}
