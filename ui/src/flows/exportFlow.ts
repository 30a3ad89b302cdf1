// The simulation track's export: the engine writes the bundle, the page remembers what it
// exported (fingerprints for later checks, the export record) and saves the files into a folder.
import type { FileAccess, OutputFile } from '../files/fileAccess';
import { exportRecord, type ExportRecord } from '../persist/localEntries';
import type { Notice } from '../state/notice';
import type { ExportOptions } from '../state/SimulationStore';
import type { FigureSpec } from '../spec/figureSpec';
import { errorText } from './errorText';

/** What an export wrote and where: shown under the last-export heading. */
export interface Receipt {
  location: string;
  files: { name: string; size: number }[];
}

export interface ExportAnswer {
  files: OutputFile[];
  fingerprints: string[];
  manifest: { checkCode?: string };
}

export interface ExportFlowDeps {
  client: { exportFigure(spec: unknown, options: unknown): Promise<unknown> };
  files: FileAccess;
  known: { append(fingerprints: readonly string[]): void };
  records: { append(record: ExportRecord): void };
  /** SHA-256 as lower-case hex: the core's. */
  sha256Hex(bytes: Uint8Array): string;
  notify(notice: Notice): void;
  now?: () => Date;
  /** The English twins of change-log texts, for figures drawn in English. */
  english?: { message(text: string): string };
}

/** The spec as exported: an English figure's change log reads in English, as its tables do. */
export function specForExport(spec: FigureSpec, english?: { message(text: string): string }): FigureSpec {
  if (spec.text?.lang !== 'en' || !english || !spec.history) return spec;
  return { ...spec, history: spec.history.map((e) => ({ ...e, text: english.message(e.text) })) };
}

/** Exports the figure and saves the bundle; the receipt, or null when nothing was written. */
export async function exportSimulation(d: ExportFlowDeps, spec: FigureSpec, options: ExportOptions): Promise<Receipt | null> {
  try {
    const sent = specForExport(spec, d.english);
    const answer = (await d.client.exportFigure(sent, { ...options, includeCleanAndAnnotated: true })) as ExportAnswer;
    // Remembered before the folder dialog: a cancelled save still leaves the files recognisable.
    d.known.append(answer.fingerprints);
    const hashes = answer.files.map((f) => d.sha256Hex(f.bytes));
    d.records.append(exportRecord('simulated', answer.manifest.checkCode, hashes, answer.fingerprints, (d.now ?? (() => new Date()))()));
    const location = await d.files.saveFiles(answer.files);
    if (location === null) return null;
    d.notify({ kind: 'ok', text: '已导出 {0} 个文件', args: [String(answer.files.length)] });
    return { location, files: answer.files.map((f) => ({ name: f.name, size: f.bytes.byteLength })) };
  } catch (e) {
    d.notify({ kind: 'error', text: '导出失败：{0}', args: [errorText(e)] });
    return null;
  }
}

/** Size in KB with one decimal, as the receipt lists it. */
export function kilobytes(size: number): string {
  return (size / 1024).toFixed(1);
}

/** The exported size in pixels and centimetres for the status line. */
export function exportSize(width: number, height: number, options: ExportOptions) {
  const px = (n: number) => Math.round(n * options.scale);
  const cm = (n: number) => ((px(n) / options.dpi) * 2.54).toFixed(1);
  return { width: px(width), height: px(height), widthCm: cm(width), heightCm: cm(height) };
}
