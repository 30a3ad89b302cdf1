// The board export: the engine writes the bundle, the page remembers what it exported
// (fingerprints of simulated boards, the export record) and saves the files into a folder.
import type { BoardExportAnswer, BoardExportOptions } from '../board/types';
import type { FileAccess, OutputFile } from '../files/fileAccess';
import { exportRecord, type ExportRecord } from '../persist/localEntries';
import { errorText } from './errorText';

export interface BoardExportDeps {
  exportBoard(options: BoardExportOptions): Promise<BoardExportAnswer>;
  files: FileAccess;
  known: { append(fingerprints: readonly string[]): void };
  records: { append(record: ExportRecord): void };
  sha256Hex(bytes: Uint8Array): string;
  now?: () => Date;
}

export interface BoardWritten {
  count: number;
  location: string;
}

/** The check code the export's manifest carries. */
function manifestCheckCode(files: readonly OutputFile[]): string | undefined {
  const manifest = files.find((f) => f.name.endsWith('.manifest.json'));
  if (!manifest) return undefined;
  try {
    const code = (JSON.parse(new TextDecoder().decode(manifest.bytes)) as { checkCode?: unknown }).checkCode;
    return typeof code === 'string' ? code : undefined;
  } catch {
    return undefined;
  }
}

/**
 * Exports the board and saves its files. Fingerprints and record are kept before the folder
 * dialog, so a cancelled save still leaves the files recognisable. Null written: cancelled.
 */
export async function exportBoardBundle(
  d: BoardExportDeps,
  options: BoardExportOptions,
  checkCode: string,
): Promise<{ written: BoardWritten | null; error: string | null }> {
  try {
    const answer = await d.exportBoard(options);
    d.known.append(answer.fingerprints);
    const origin = answer.simulated.length > 0 ? 'simulated' : 'measured';
    const hashes = answer.files.map((f) => d.sha256Hex(f.bytes));
    d.records.append(exportRecord(origin, manifestCheckCode(answer.files) ?? checkCode, hashes, answer.fingerprints, (d.now ?? (() => new Date()))()));
    const location = await d.files.saveFiles(answer.files);
    return { written: location === null ? null : { count: answer.files.length, location }, error: null };
  } catch (e) {
    return { written: null, error: errorText(e) };
  }
}
