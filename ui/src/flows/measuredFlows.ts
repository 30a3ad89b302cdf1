// The measured track's flows beyond its store: a blueprint handed to the simulation track, the
// export of an analysis into a folder.
import type { FileAccess, OutputFile } from '../files/fileAccess';
import { exportRecord, type ExportRecord } from '../persist/localEntries';
import type { MeasuredStore } from '../state/MeasuredStore';
import { NOTE_JOINER, type Notice } from '../state/notice';
import type { FigureSpec } from '../spec/figureSpec';
import { errorText } from './errorText';
import type { Receipt } from './exportFlow';

export const BLUEPRINT_DONE = '已按「{0}」的分组、样本数、均值和离散度生成一份模拟数据。数据点是重新抽样的，不含原数据的数值。{1}';

/** Builds a simulated stats figure from the loaded table and opens it in the simulation track. */
export async function blueprintToSimulation(
  measured: MeasuredStore,
  sim: { loadSpec(spec: FigureSpec): void; setNotice(notice: Notice): void },
): Promise<void> {
  const name = measured.snapshot.file?.name ?? '';
  const blueprint = await measured.makeBlueprint();
  if (!blueprint) return;
  sim.loadSpec(blueprint.spec as FigureSpec);
  sim.setNotice({ kind: 'ok', text: BLUEPRINT_DONE, args: [name, blueprint.notes.join(NOTE_JOINER)] });
}

/** The measured export's scale and resolution, held by its view. */
export interface MeasuredExportOptions {
  scale: 1 | 2 | 3 | 4 | 5;
  dpi: 150 | 300 | 600;
}

export const EXPORT_SCALES: readonly MeasuredExportOptions['scale'][] = [1, 2, 3, 4, 5];
export const EXPORT_RESOLUTIONS: readonly MeasuredExportOptions['dpi'][] = [150, 300, 600];

/** What the measured exports (table analysis and lane quantification) answer. */
export interface MeasuredExportAnswer {
  baseName: string;
  files: OutputFile[];
  width: number;
  height: number;
  legend: string;
  ms: number;
}

/** The receipt of a measured export also shows the caption proposal. */
export interface MeasuredReceipt extends Receipt {
  legend: string;
}

/** Where a measured export goes: the folder, the export record queue. */
export interface BundleDeps {
  files: FileAccess;
  records: { append(record: ExportRecord): void };
  sha256Hex(bytes: Uint8Array): string;
  now?: () => Date;
}

export interface MeasuredExportDeps extends BundleDeps {
  client: { exportMeasured(spec: unknown, options: unknown): Promise<unknown> };
}

/**
 * Runs a measured export and saves every file into a chosen folder. The record is kept before
 * the folder dialog, so a cancelled save still leaves it. Null receipt: cancelled.
 */
export async function exportMeasuredBundle(
  d: BundleDeps,
  request: () => Promise<unknown>,
  checkCode: string,
): Promise<{ receipt: MeasuredReceipt | null; error: string | null }> {
  try {
    const answer = (await request()) as MeasuredExportAnswer;
    const hashes = answer.files.map((f) => d.sha256Hex(f.bytes));
    d.records.append(exportRecord('measured', checkCode, hashes, [], (d.now ?? (() => new Date()))()));
    const location = await d.files.saveFiles(answer.files);
    if (location === null) return { receipt: null, error: null };
    return {
      receipt: { location, files: answer.files.map((f) => ({ name: f.name, size: f.bytes.byteLength })), legend: answer.legend },
      error: null,
    };
  } catch (e) {
    return { receipt: null, error: errorText(e) };
  }
}

/** Exports the table analysis into a chosen folder. */
export function exportMeasuredAnalysis(d: MeasuredExportDeps, spec: unknown, checkCode: string, options: MeasuredExportOptions) {
  return exportMeasuredBundle(d, () => d.client.exportMeasured(spec, options), checkCode);
}

/** The extensions the table chooser offers. */
export const TABLE_ACCEPT = '.csv,.tsv,.txt,.xlsx';
