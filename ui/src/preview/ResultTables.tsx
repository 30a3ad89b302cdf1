// Result table cards: title, origin badge, row count, the first rows and the way to more.
import { useState } from 'react';
import { useApp } from '../app/AppContext';
import { cellText, FIRST_ROWS, FIRST_ROWS_COMPACT, markIndex, MORE_ROWS, rowOffer, type ResultTable } from './resultTable';

export const SIMULATED_BADGE = '模拟数据';

/**
 * translated: the table's texts are the engine's Chinese whatever the interface language (the
 * measured track), so title, column labels and note go through the dictionary.
 */
export function ResultTableCard({
  table,
  compact = false,
  badge = SIMULATED_BADGE,
  translated = false,
}: {
  table: ResultTable;
  compact?: boolean;
  badge?: string;
  translated?: boolean;
}) {
  const { core, translator: t } = useApp();
  const text = (s: string) => (translated ? t.message(s) : s);
  const [shown, setShown] = useState(compact ? FIRST_ROWS_COMPACT : FIRST_ROWS);
  const total = table.rows.length;
  const offer = rowOffer(total, shown);
  const marks = markIndex(table);
  return (
    <section className="result-table card" data-table={table.id}>
      <header>
        <h3>{text(table.title)}</h3>
        <span className={badge === SIMULATED_BADGE ? 'badge' : 'badge measured'}>{t.t(badge)}</span>
        {offer.more && <span className="row-count">{t.t('{0} 行', [total])}</span>}
      </header>
      {total === 0 ? (
        <p className="empty">{t.t('没有数据行。')}</p>
      ) : (
        <div className="table-scroll">
          <table>
            <thead>
              <tr>
                {table.columns.map((c) => (
                  <th key={c.key}>{c.unit ? t.t('{0}（{1}）', [text(c.label), c.unit]) : text(c.label)}</th>
                ))}
              </tr>
            </thead>
            <tbody>
              {table.rows.slice(0, offer.visible).map((row, r) => (
                <tr key={r}>
                  {table.columns.map((c) => (
                    <td key={c.key} className={marks.get(`${r}:${c.key}`)}>
                      {cellText(core, row[c.key], c.digits)}
                    </td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      {offer.more && (
        <p className="row-offer">
          {t.t('当前预览前 {0} / {1} 行（导出文件含完整数据）', [offer.visible, total])}
          <button type="button" onClick={() => setShown(shown + MORE_ROWS)}>
            {t.t('展开更多 (+500)')}
          </button>
          {offer.showAll && (
            <button type="button" onClick={() => setShown(total)}>
              {t.t('显示全部')}
            </button>
          )}
        </p>
      )}
      {table.note && <p className="table-note">{text(table.note)}</p>}
    </section>
  );
}
