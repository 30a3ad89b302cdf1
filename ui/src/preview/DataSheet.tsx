// The editable data sheet of modules with edit rules: one column per group, one number box per
// value; typed values go to the module's rule as point edits, with revert, lock and group lock.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useApp } from '../app/AppContext';
import { useStore } from '../state/useStore';
import { SIMULATED_BADGE } from './ResultTables';
import { cellClass, cellTooltip, completeNumber } from './sheetCell';
import { currentOwner, PendingCellEdit, type Sheet, type SheetColumn } from './sheetEdits';

interface CellProps {
  column: SheetColumn;
  index: number;
  decimals: number;
  pending: PendingCellEdit;
  focusCell(group: number, index: number): void;
}

function SheetCell({ column, index, decimals, pending, focusCell }: CellProps) {
  const { sim, core, translator: t } = useApp();
  const cell = column.cells[index];
  const shown = core.fixedText(cell.value, decimals);
  const [draft, setDraft] = useState<string | null>(null);
  const locked = column.locked || cell.state === 'locked' || cell.state === 'both';
  const edit = (value: number) => ({ kind: 'point', group: column.group, index, value, was: cell.value });

  // A pending edit is sent when the cell goes away (to its own module and sheet only).
  useEffect(() => () => pending.flush(), [pending]);

  const type = (text: string) => {
    setDraft(text);
    const x = completeNumber(text);
    const owner = currentOwner(sim);
    if (x === null || !owner) return;
    if (core.fixedText(x, decimals) === shown) pending.cancel();
    else pending.schedule(owner, edit(x));
  };
  const commit = () => {
    pending.flush();
    setDraft(null);
  };
  const key = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.nativeEvent.isComposing) return;
    if (e.key === 'Escape') {
      pending.cancel();
      setDraft(null);
      return;
    }
    const by = e.key === 'Enter' ? (e.shiftKey ? -1 : 1) : e.key === 'ArrowDown' ? 1 : e.key === 'ArrowUp' ? -1 : 0;
    if (by === 0) return;
    e.preventDefault();
    commit();
    focusCell(column.group, index + by);
  };
  const tip = cellTooltip(cell, decimals, core)
    .map((p) => t.t(p.key, p.args))
    .join('');
  return (
    <td className={cellClass(cell, decimals, core)} title={tip} data-state={cell.state}>
      <input
        type="text"
        inputMode="decimal"
        aria-label={t.t('{0} 第 {1} 个值', [column.label, index + 1])}
        data-cell={column.group + ':' + index}
        value={draft ?? shown}
        readOnly={locked}
        onChange={(e) => type(e.target.value)}
        onBlur={commit}
        onKeyDown={key}
      />
      {!column.locked && (
        <span className="cell-actions">
          {cell.state === 'manual' && (
            <button type="button" title={t.t('撤销手动修改')} onClick={() => sim.applyEdit({ kind: 'revert-point', group: column.group, index })}>
              {t.t('撤')}
            </button>
          )}
          <button
            type="button"
            title={t.t(locked ? '解锁这个点' : '锁定这个点')}
            onClick={() => sim.applyEdit({ kind: 'lock-point', group: column.group, index, value: cell.value, on: !locked })}
          >
            {t.t(locked ? '解锁' : '锁')}
          </button>
        </span>
      )}
    </td>
  );
}

export function DataSheet() {
  const { sim, translator: t } = useApp();
  const { result } = useStore(sim);
  const sheet = result?.sheet as Sheet | null | undefined;
  const pending = useMemo(() => new PendingCellEdit(sim), [sim]);
  const table = useRef<HTMLTableElement>(null);
  if (!sheet) return null;
  const focusCell = (group: number, index: number) => {
    table.current?.querySelector<HTMLInputElement>('input[data-cell="' + group + ':' + index + '"]')?.focus();
  };
  const rows = Math.max(0, ...sheet.columns.map((c) => c.cells.length));
  return (
    <section className="data-sheet card">
      <header>
        <h3>{t.t('数据表 · {0}', [sheet.title])}</h3>
        <span className="badge">{t.t(SIMULATED_BADGE)}</span>
        <button type="button" onClick={() => sim.saveBaseline()}>
          {t.t('存为基线')}
        </button>
      </header>
      {sheet.readOnly !== undefined ? (
        <p className="read-only">{t.t('{0}。', [t.message(sheet.readOnly)])}</p>
      ) : (
        <>
          <div className="table-scroll">
            <table ref={table}>
              <thead>
                <tr>
                  <th>{t.t('#')}</th>
                  {sheet.columns.map((c) => (
                    <th key={c.group}>
                      {c.label}
                      <button
                        type="button"
                        className="lock-group"
                        aria-pressed={c.locked}
                        onClick={() => sim.applyEdit({ kind: 'lock-group', group: c.group, on: !c.locked })}
                      >
                        {t.t(c.locked ? '已锁组' : '锁组')}
                      </button>
                    </th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {Array.from({ length: rows }, (_, i) => (
                  <tr key={i}>
                    <th>{i + 1}</th>
                    {sheet.columns.map((c) =>
                      i < c.cells.length ? (
                        <SheetCell key={c.group} column={c} index={i} decimals={sheet.decimals} pending={pending} focusCell={focusCell} />
                      ) : (
                        <td key={c.group} />
                      ),
                    )}
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
          <p className="sheet-legend">{t.t('橙底：手动改过；蓝框：已锁定；橙底蓝框：两者都有；斜体：与基线不同。')}</p>
        </>
      )}
    </section>
  );
}
