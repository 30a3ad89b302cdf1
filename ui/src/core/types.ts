// The part of the WebAssembly core that the page calls. Every rule behind these names is the
// engine's own C++; the page never restates it.
import type { CoreBoardRules } from './board';

/** A named random generator whose state lives in the core. */
export interface CoreRandomGenerator {
  uniform(): number;
  int(n: number): number;
  dispose(): void;
}

/** Result of normalising parameters and style against a module's schemas. */
export interface SpecValues {
  params: Record<string, unknown>;
  style: Record<string, unknown>;
  notes: string[];
}

/** One repair made by normalizeRecord. */
export interface RecordIssue {
  key: string;
  message: string;
}

/** Form hints of one field, from a module's limits rule. */
export interface FieldLimit {
  hidden?: boolean;
  disabled?: string;
  options?: Record<string, string>;
  note?: string;
  min?: number;
  max?: number;
  sliderMin?: number;
  sliderMax?: number;
}

/** Field path ("mean", "groups.0.mean", "style.chart") → hints. */
export type FieldLimits = Record<string, FieldLimit>;

/** A history entry produced by a module's describeChange rule. */
export interface ChangeRecord {
  key: string;
  text: string;
  [extra: string]: unknown;
}

/** The edit rules of a module that has them (besides normalize, which normalizeSpecValues applies). */
export interface ModuleRules {
  applyEdit(params: unknown, edit: unknown): { params?: Record<string, unknown>; error?: string };
  describeChange(before: unknown, after: unknown): ChangeRecord[];
  rebase(params: unknown): Record<string, unknown>;
  randomize(params: unknown, generator: CoreRandomGenerator): Record<string, unknown>;
  limits(params: unknown, style: unknown, seedCode?: string): FieldLimits;
}

/** The core module's exported surface. */
export interface CoreModule extends CoreBoardRules {
  normalizeSeedCode(text: string): string | null;
  newSeedCode(prefix: string, year?: number): string;
  sha256Hex(input: string | Uint8Array | ArrayBuffer): string;
  canonicalText(value: unknown): string;
  generatorFromText(text: string): CoreRandomGenerator;
  normalizeRecord(schema: unknown, input: unknown, context?: unknown): { values: Record<string, unknown>; issues: RecordIssue[] };
  normalizeSpecValues(
    meta: unknown,
    seedCode: string,
    params: unknown,
    style: unknown,
    previous?: { params: unknown; style: unknown } | null,
  ): SpecValues;
  /** The module's clearing transform of a parameter record (empties the signal, keeps the design); null without one. */
  clearParams(moduleId: string, params: unknown): Record<string, unknown> | null;
  /** A number snapped onto a numeric field's grid and range. */
  snap(field: unknown, x: number): number;
  randomizeRecord(fields: unknown, values: unknown, generator: CoreRandomGenerator): Record<string, unknown>;
  /** The device serial every simulated instrument file carries. */
  sentinelSerial(): string;
  /** Shortest round-trip text of a number. */
  numberText(x: number): string;
  /** A measured processing step in its normal form, or null when it is no valid step. */
  normalizeMeasuredStep(step: unknown): unknown;
  /** The label a measured step carries in the step list, the record table and the log; null when invalid. */
  measuredStepLabel(step: unknown): string | null;
  /** A number with exactly this many decimals (ties away from zero). */
  fixedText(x: number, digits: number): string;
  /** The statistical chart's edit rules. */
  statsRules: ModuleRules;
  /** The module metas and picker groups, in catalogue order. */
  catalogue(): unknown;
}
