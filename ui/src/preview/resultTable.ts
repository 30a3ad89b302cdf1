// Result tables as the page shows them: cell text by the column's digits (through the core's
// number writer), marks as classes, and how many rows are shown until more are asked for.
import type { CoreModule } from '../core/types';

export interface ResultColumn {
  key: string;
  label: string;
  unit?: string;
  digits?: number;
}

/** A result table of the render answer. */
export interface ResultTable {
  id: string;
  title: string;
  columns: ResultColumn[];
  rows: Record<string, unknown>[];
  note?: string;
  marks?: { row: number; key: string; mark: string }[];
}

export const FIRST_ROWS = 200;
export const FIRST_ROWS_COMPACT = 50;
export const MORE_ROWS = 500;
/** Tables up to this many rows offer "show all". */
export const SHOW_ALL_LIMIT = 5000;

export function cellText(core: CoreModule, value: unknown, digits: number | undefined): string {
  if (typeof value === 'number') {
    if (!Number.isFinite(value)) return '—';
    return digits === undefined ? core.numberText(value) : core.fixedText(value, digits);
  }
  if (value === null || value === undefined) return '—';
  return String(value);
}

/** The marks of a table by row and column key. */
export function markIndex(table: ResultTable): Map<string, string> {
  return new Map((table.marks ?? []).map((m) => [`${m.row}:${m.key}`, m.mark]));
}

/** What the table's footer offers when `shown` of its rows are on screen. */
export function rowOffer(total: number, shown: number) {
  const visible = Math.min(total, shown);
  return { visible, more: visible < total, showAll: visible < total && total <= SHOW_ALL_LIMIT };
}
