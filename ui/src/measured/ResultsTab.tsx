// The results tab: every row with its raw text, processed value and status (single values can
// be excluded here, with a reason), the other result tables, and the operation log.
import { Fragment, useState } from 'react';
import { useApp } from '../app/AppContext';
import { ResultTableCard } from '../preview/ResultTables';
import type { ResultTable } from '../preview/resultTable';
import { useStore } from '../state/useStore';
import { timeOfDay } from '../tabs/ResultsTab';
import type { LogEntry, MeasuredResult, ProcessedRow, RowStatus } from './measuredSpec';

export const MEASURED_BADGE = '实测数据';
export const REASON_MAX = 200;
const SIGNIFICANT = 8;

/** Tells a status label apart from the button of the same Chinese word; the translator drops it. */
const HOMONYM = '\u200b';

export const STATUS_LABELS: Record<RowStatus, string> = {
  kept: '保留',
  excluded: '排除' + HOMONYM,
  imputed: '代入',
  nondetect: '未检出',
  missing: '缺失',
  invalid: '无效',
  merged: '已并入',
};

/** The unit of the processed values: the data table's, else the table unit. */
function processedUnit(result: MeasuredResult): string {
  const data = (result.tables as ResultTable[]).find((x) => x.id === 'data');
  const column = data?.columns.find((c) => c.label.startsWith('处理后值'));
  return column?.unit ?? result.unit;
}

function ExcludeForm({ row, columns, onDone }: { row: ProcessedRow; columns: number; onDone(): void }) {
  const { measured, translator: t } = useApp();
  const [reason, setReason] = useState('');
  const blank = reason.trim() === '';
  return (
    <tr className="exclude-form">
      <td colSpan={columns}>
        <span>{t.t('排除 {0}', [row.ref])}</span>
        <input
          type="text"
          aria-label={t.t('排除的原因')}
          maxLength={REASON_MAX}
          placeholder={t.t('技术失败的具体原因（必填）')}
          value={reason}
          onChange={(e) => setReason(e.target.value)}
        />
        <button
          type="button"
          disabled={blank}
          onClick={() => {
            measured.addStep({ kind: 'exclude-cells', refs: [row.ref], note: reason.trim() });
            onDone();
          }}
        >
          {t.t('排除')}
        </button>
        <button type="button" onClick={onDone}>
          {t.t('取消')}
        </button>
      </td>
    </tr>
  );
}

function DataRows({ result }: { result: MeasuredResult }) {
  const { core, translator: t } = useApp();
  const [excluding, setExcluding] = useState<string | null>(null);
  const unit = processedUnit(result);
  const headers = [
    '分组',
    ...(result.hasIds ? ['样本 ID'] : []),
    '单元格',
    '原始值',
    '处理后值',
    '状态',
    '规则与备注',
  ];
  const value = (v: number | null) => (v === null || !Number.isFinite(v) ? '—' : core.numberText(Number(v.toPrecision(SIGNIFICANT))));
  return (
    <section className="result-table card measured-rows" data-table="data">
      <header>
        <h3>{t.t('数据')}</h3>
        <span className="badge measured">{t.t(MEASURED_BADGE)}</span>
        <span className="row-count">{t.t('{0} 行', [result.rows.length])}</span>
      </header>
      <p className="field-help">
        {t.t('原始值不能改。某个值是技术失败（加错样、孔被污染、仪器报错）时，点那一行的「排除…」并写明原因：这一步会记进处理记录和操作日志，原始值照样留在表里。')}
      </p>
      <div className="table-scroll">
        <table>
          <thead>
            <tr>
              {headers.map((h) => (
                <th key={h}>{h === '处理后值' && unit ? t.t('{0}（{1}）', [t.t(h), unit]) : t.t(h)}</th>
              ))}
              <th />
            </tr>
          </thead>
          <tbody>
            {result.rows.map((row) => (
              <Fragment key={row.ref}>
                <tr data-ref={row.ref} data-status={row.status}>
                  <td>{row.group}</td>
                  {result.hasIds && <td>{row.id}</td>}
                  <td>{row.ref}</td>
                  <td className={row.status === 'excluded' ? 'excluded' : undefined}>{row.raw === '' ? t.t('（空）') : row.raw}</td>
                  <td className={row.status === 'imputed' ? 'imputed' : undefined}>{value(row.value)}</td>
                  <td>{t.t(STATUS_LABELS[row.status])}</td>
                  <td className="remarks">{row.remarks.map((r) => t.message(r)).join(t.lang === 'en' ? '; ' : '；')}</td>
                  <td>
                    {(row.status === 'kept' || row.status === 'imputed') && (
                      <button type="button" className="link" onClick={() => setExcluding(row.ref)}>
                        {t.t('排除…')}
                      </button>
                    )}
                  </td>
                </tr>
                {excluding === row.ref && <ExcludeForm row={row} columns={headers.length + 1} onDone={() => setExcluding(null)} />}
              </Fragment>
            ))}
          </tbody>
        </table>
      </div>
    </section>
  );
}

function ActionLog({ log }: { log: readonly LogEntry[] }) {
  const { translator: t } = useApp();
  return (
    <section className="change-log card" data-section="log">
      <header>
        <h3>{t.t('操作日志')}</h3>
        <span className="count">{t.t('{0}  条', [log.length])}</span>
      </header>
      <ol className="entries">
        {[...log].reverse().map((e, i) => (
          <li key={`${e.at}-${i}`}>
            <time>{timeOfDay(e.at)}</time>
            <span>{t.message(e.text)}</span>
          </li>
        ))}
      </ol>
      <p className="field-help">{t.t('导入、每一步处理的添加和撤销都记在这里，并随导出的工作簿一起带走。')}</p>
    </section>
  );
}

export function MeasuredResultsTab() {
  const { measured, translator: t } = useApp();
  const { result, spec } = useStore(measured);
  const tables = ((result?.tables ?? []) as ResultTable[]).filter((x) => x.id !== 'data');
  return (
    <div className="measured-results">
      {!result ? (
        <p className="empty">{t.t('还没有结果。')}</p>
      ) : (
        <>
          <DataRows result={result} />
          {tables.map((x) => (
            <ResultTableCard key={x.id} table={x} badge={MEASURED_BADGE} translated />
          ))}
        </>
      )}
      {spec && <ActionLog log={spec.log} />}
    </div>
  );
}
