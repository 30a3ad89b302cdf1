// The measured analysis as the page holds it: the settings record that travels with every
// measured request, the render answer's shape, the labels of processing steps (the operation
// log is written here, in the page) and the small text rules the views share.

export type Layout = 'auto' | 'wide' | 'long';
export type DataKind = 'continuous' | 'positive' | 'percent' | 'count' | 'score';
export type VariableType = 'auto' | DataKind;

/** Which sheet and columns the analysis reads; −1 is "automatic" (or "none"). */
export interface ColumnMapping {
  sheet: number;
  layout: Layout;
  groupColumn: number;
  valueColumn: number;
  idColumn: number;
  unitColumn: number;
  denominatorColumn: number;
}

export interface QpcrSettings {
  kind: 'qpcr';
  reference: string;
  target: string;
  quantity: 'fold' | 'dcq';
}

export interface FluxSettings {
  kind: 'flux';
  assay: 'mito' | 'glyco';
  perPhase: 3 | 4 | 5;
  rate: string;
  metric: string;
}

/** The conversion of an instrument raw table before the analysis. */
export type DeriveSettings = QpcrSettings | FluxSettings;

export interface VariableSettings {
  name: string;
  unit: string;
  type: VariableType;
  lower: number;
  upper: number;
}

export interface DesignSettings {
  reference: string;
  paired: boolean;
}

export type OutlierRule = 'grubbs' | 'rout' | 'iqr';
export type TransformFn = 'log10' | 'ln' | 'log2' | 'sqrt' | 'logit';
export type NormalizeBy = 'control-fold' | 'control-percent' | 'denominator';
export type ImputeRule = 'half' | 'sqrt2' | 'lod';
export type AggregateBy = 'mean' | 'median';

/** One recorded change of what enters the analysis. */
export type ProcessingStep =
  | { kind: 'exclude-rule'; rule: OutlierRule }
  | { kind: 'exclude-cells'; refs: string[]; note: string }
  | { kind: 'transform'; fn: TransformFn }
  | { kind: 'normalize'; by: NormalizeBy }
  | { kind: 'convert'; factor: number; from: string; to: string }
  | { kind: 'impute'; rule: ImputeRule; lod: number }
  | { kind: 'aggregate'; by: AggregateBy };

export interface LogEntry {
  at: string;
  text: string;
}

/** Everything the engine needs to redo the analysis of one imported table. */
export interface MeasuredSpec {
  source: string;
  mapping: ColumnMapping;
  derive?: DeriveSettings;
  variable: VariableSettings;
  steps: ProcessingStep[];
  design: DesignSettings;
  style: Record<string, unknown>;
  log: LogEntry[];
}

/** The engine's description of an imported table. */
export interface MeasuredFile {
  sha256: string;
  name: string;
  size: number;
  kind: string;
  sheets: string[];
  refused?: string;
}

export interface ColumnProfile {
  index: number;
  /** The engine's column letters: A … Z, AA … */
  letters: string;
  header: string;
  numeric: number;
  filled: number;
}

export type RowStatus = 'kept' | 'excluded' | 'imputed' | 'nondetect' | 'missing' | 'invalid' | 'merged';

export interface ProcessedRow {
  ref: string;
  group: string;
  id: string;
  raw: string;
  rawValue: number | null;
  value: number | null;
  status: RowStatus;
  remarks: string[];
  unit: string;
}

export interface Issue {
  level: 'error' | 'warning' | 'info';
  code: string;
  ref: string;
  message: string;
}

export interface StepOutcome {
  applied: boolean;
  affected: number;
  text: string;
}

/** What the engine offers to convert: a qPCR Cq table or an extracellular flux table. */
export interface DeriveOffer {
  kind: 'qpcr' | 'flux';
  genes?: string[];
  rates?: string[];
  groups?: string[];
  measurements?: number;
}

export interface Suggestion {
  type: DataKind;
  lower: number;
  upper: number;
  reason: string;
}

/** A measured render answer without its pixels. */
export interface MeasuredResult {
  width: number;
  height: number;
  scale: number;
  spec: MeasuredSpec;
  file: MeasuredFile;
  derivable: DeriveOffer | null;
  layout: 'wide' | 'long';
  columns: ColumnProfile[];
  groups: string[];
  type: DataKind;
  suggestion: Suggestion;
  unit: string;
  units: string[];
  hasIds: boolean;
  hasDenominator: boolean;
  rows: ProcessedRow[];
  issues: Issue[];
  outcomes: StepOutcome[];
  tables: unknown[];
  notes: string[];
  checkCode: string;
  ready: boolean;
  decimals: number;
}

/** The robustness report: leave-one-out, alternatives and sample size, and its caveats. */
export interface RobustnessReport {
  tables: unknown[];
  caveats: string[];
}

export const AUTOMATIC_COLUMN = -1;

export const DEFAULT_MAPPING: ColumnMapping = {
  sheet: 0,
  layout: 'auto',
  groupColumn: -1,
  valueColumn: -1,
  idColumn: -1,
  unitColumn: -1,
  denominatorColumn: -1,
};

/** The column choices a change of sheet or layout sets back to automatic. */
export const COLUMN_KEYS = ['groupColumn', 'valueColumn', 'idColumn', 'unitColumn', 'denominatorColumn'] as const;

/** The settings of a freshly imported table. */
export function freshSpec(source: string): MeasuredSpec {
  return {
    source,
    mapping: { ...DEFAULT_MAPPING },
    variable: { name: '', unit: '', type: 'auto', lower: 0, upper: 100 },
    steps: [],
    design: { reference: '', paired: false },
    style: {},
    log: [],
  };
}

/** The default settings of an offered conversion. */
export function defaultDerive(kind: DeriveOffer['kind']): DeriveSettings {
  return kind === 'qpcr'
    ? { kind: 'qpcr', reference: '', target: '', quantity: 'fold' }
    : { kind: 'flux', assay: 'mito', perPhase: 3, rate: '', metric: '' };
}

export const MAX_STEPS = 40;
export const LOG_LIMIT = 400;

export const RULE_LABELS: Record<OutlierRule, string> = {
  grubbs: 'Grubbs 法（α = 0.05）',
  rout: 'ROUT 法（Q = 1%）',
  iqr: '1.5 倍四分位距',
};
export const IMPUTE_LABELS: Record<ImputeRule, string> = { half: '检出限的一半', sqrt2: '检出限 ÷ √2', lod: '检出限' };

/** The file name without its last extension. */
export function baseName(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

/** Kinds whose values have a lower and an upper bound the user sets. */
export function isBounded(type: VariableType): boolean {
  return type === 'percent' || type === 'score';
}
