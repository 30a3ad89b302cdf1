// One cell of the editable sheet: which typed texts are complete numbers, and how a cell's
// state reads (class and tooltip).
import type { CoreModule } from '../core/types';
import type { SheetColumn } from './sheetEdits';

/** A complete number: not empty, not a lone sign, not ending with a decimal point. */
export function completeNumber(text: string): number | null {
  const s = text.trim();
  if (s === '' || s === '-' || s === '+' || s.endsWith('.')) return null;
  const x = Number(s);
  return Number.isFinite(x) ? x : null;
}

type Cell = SheetColumn['cells'][number];

export function cellClass(cell: Cell, decimals: number, core: CoreModule): string {
  const classes: string[] = cell.state === 'normal' ? [] : [cell.state];
  if (cell.baseline !== null && core.fixedText(cell.baseline, decimals) !== core.fixedText(cell.value, decimals)) classes.push('differs');
  return classes.join(' ');
}

/** The tooltip's parts: the state sentence (or none), then the baseline sentence, as keys with arguments. */
export function cellTooltip(cell: Cell, decimals: number, core: CoreModule): { key: string; args?: string[] }[] {
  const parts: { key: string; args?: string[] }[] = [];
  if (cell.state === 'both') parts.push({ key: '手动改过且已锁定。' });
  else if (cell.state === 'manual') parts.push({ key: '手动改过的值。' });
  else if (cell.state === 'locked') parts.push({ key: '已锁定。' });
  if (cell.baseline === null) {
    parts.push({ key: '基线里没有这个点' });
    return parts;
  }
  const diff = Number(core.fixedText(cell.value - cell.baseline, decimals));
  parts.push({ key: '基线 {0}', args: [core.fixedText(cell.baseline, decimals)] });
  if (diff !== 0) parts.push({ key: '，差 {0}{1}', args: [diff > 0 ? '+' : '−', core.fixedText(Math.abs(diff), decimals)] });
  return parts;
}
