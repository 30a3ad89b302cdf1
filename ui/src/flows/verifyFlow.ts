// Checking dropped or chosen files in the engine: at most 60 per run, with the fingerprints
// of this machine's simulated exports.
export const MAX_VERIFY_FILES = 60;

export type Verdict = 'ok' | 'warn' | 'bad' | 'info';

export interface VerifyLine {
  verdict: Verdict;
  text: string;
}

export interface VerifiedFile {
  name: string;
  kind: 'png' | 'svg' | 'manifest' | 'table' | 'instrument' | 'project' | 'other';
  origin: 'simulated' | 'measured' | 'unknown';
  sha256: string;
  lines: VerifyLine[];
}

export interface VerifyReport {
  files: VerifiedFile[];
  summary: VerifyLine[];
}

export const KIND_LABELS: Record<VerifiedFile['kind'], string> = {
  png: 'PNG 图',
  svg: 'SVG 图',
  manifest: '导出清单',
  table: '表格 / 数据',
  instrument: '仪器数据',
  project: '工程文件',
  other: '其他',
};

export const ORIGIN_LABELS: Record<VerifiedFile['origin'], string> = {
  simulated: '模拟数据',
  measured: '实测数据分析',
  unknown: '来源不明',
};

export const VERDICT_MARKS: Record<Verdict, string> = { ok: '✓', warn: '!', bad: '✕', info: '·' };

/** A file as the page reads it before checking. */
export interface ChosenFile {
  name: string;
  bytes(): Promise<Uint8Array>;
}

export interface VerifyDeps {
  client: { verify(files: readonly { name: string; bytes: Uint8Array }[], known: readonly string[]): Promise<unknown> };
  known: { list(): string[] };
}

/** Reads the first 60 files and asks the engine for its report. */
export async function verifyFiles(d: VerifyDeps, chosen: readonly ChosenFile[]): Promise<VerifyReport> {
  const taken = chosen.slice(0, MAX_VERIFY_FILES);
  const files = await Promise.all(taken.map(async (f) => ({ name: f.name, bytes: await f.bytes() })));
  return (await d.client.verify(files, d.known.list())) as VerifyReport;
}
