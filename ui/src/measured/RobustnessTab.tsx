// The robustness tab: what the report answers, the button that computes it, its caveats and
// its three tables. Any change of the settings takes the report away.
import { useApp } from '../app/AppContext';
import { InlineError } from '../app/InlineError';
import { ResultTableCard } from '../preview/ResultTables';
import type { ResultTable } from '../preview/resultTable';
import { useStore } from '../state/useStore';

export const REPORT_BADGE = '分析报告';

export function RobustnessTab() {
  const { measured, translator: t } = useApp();
  const { robustness, busy, error } = useStore(measured);
  return (
    <div className="measured-robustness">
      <h2>{t.t('稳健性与补样估计')}</h2>
      <p className="lead">
        {t.t(
          '回答三个「如果」：如果去掉某一个值，结论会不会变？如果换一种排除规则或检验，结论会不会变？如果要把研究做得有把握，每组大约还要补多少个样本？这一页只出报告，不改数据。',
        )}
      </p>
      <button type="button" className="robustness-run" disabled={busy} onClick={() => void measured.runRobustness()}>
        {t.t(robustness ? '重新计算' : '计算')}
      </button>
      <InlineError error={error} />
      {robustness && (
        <>
          <section className="card caveats">
            <h3>{t.t('读这份报告之前')}</h3>
            <ul>
              {robustness.caveats.map((c, i) => (
                <li key={i}>{t.message(c)}</li>
              ))}
            </ul>
          </section>
          {(robustness.tables as ResultTable[]).map((x) => (
            <ResultTableCard key={x.id} table={x} badge={REPORT_BADGE} translated />
          ))}
        </>
      )}
    </div>
  );
}
