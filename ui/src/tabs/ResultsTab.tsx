// The results tab: narrative, editable sheet, tables and the change log, beside a small live
// preview with its own view-mode switch.
import { useState } from 'react';
import { useApp } from '../app/AppContext';
import { LockToggle, NewSampleButton } from '../forms/SampleActions';
import { ViewModeSwitch } from '../forms/ViewModeSwitch';
import { DataSheet } from '../preview/DataSheet';
import { NarrativeCard, type Narrative } from '../preview/NarrativeCard';
import { useImageCanvas } from '../preview/PreviewStage';
import { ResultTableCard } from '../preview/ResultTables';
import type { ResultTable } from '../preview/resultTable';
import type { Sheet } from '../preview/sheetEdits';
import type { HistoryEntry } from '../spec/figureSpec';
import { useStore } from '../state/useStore';

/** The time of day of an ISO time, as stored (UTC). */
export function timeOfDay(at: string): string {
  return /T(\d\d:\d\d:\d\d)/.exec(at)?.[1] ?? '';
}

/** english: the figure is drawn in English, so its entries read in English as the exported log does. */
function ChangeLog({ history, english }: { history: readonly HistoryEntry[]; english: boolean }) {
  const { translator: t } = useApp();
  const entries = english ? t.inLanguage('en') : t;
  return (
    <section className="change-log card">
      <header>
        <h3>{t.t('变更记录')}</h3>
        <span className="count">{t.t('{0}  条', [history.length])}</span>
      </header>
      {history.length === 0 ? (
        <p className="empty">{t.t('还没有改动。调参数、改数、锁定或重新抽样都会记在这里，并随数据表一起导出。')}</p>
      ) : (
        <ol className="entries">
          {[...history].reverse().map((e, i) => (
            <li key={`${e.at}-${e.key}-${i}`} data-key={e.key}>
              <time>{timeOfDay(e.at)}</time>
              <span>{entries.message(e.text)}</span>
            </li>
          ))}
        </ol>
      )}
    </section>
  );
}

function SmallPreview() {
  const { sim, preview, translator: t } = useApp();
  const { rendering } = useStore(sim);
  const { image } = useStore(preview);
  const canvas = useImageCanvas(image);
  return (
    <aside className="results-figure">
      <ViewModeSwitch />
      <canvas ref={canvas} className="small-preview" hidden={!image} />
      <p className="sync-state">{t.t(rendering ? '同步中…' : '已同步')}</p>
      <p className="field-help">{t.t('在左侧数据格改数、锁点、锁组或切换检验方式，此处图像即时更新。')}</p>
    </aside>
  );
}

export function ResultsTab() {
  const { sim, catalogue, translator: t } = useApp();
  const { spec, result } = useStore(sim);
  const [figure, setFigure] = useState(true);
  const meta = catalogue.meta(spec.moduleId);
  const sheet = result?.sheet as Sheet | null | undefined;
  const tables = ((result?.tables ?? []) as ResultTable[]).filter((x) => !(sheet && x.id === 'data'));
  return (
    <div className="results-tab">
      <header className="results-head">
        <h2>{t.t('分析结果 · {0}', [t.t(meta.name)])}</h2>
        <LockToggle />
        <NewSampleButton disableWhenLocked />
        <button type="button" aria-pressed={figure} onClick={() => setFigure(!figure)}>
          {t.t(figure ? '收起联动图像' : '展开联动图像')}
        </button>
        <button type="button" onClick={() => sim.setTab('generate')}>
          {t.t('返回大图工作台')}
        </button>
      </header>
      <div className="results-body">
        <div className="results-main">
          {!result ? (
            <p className="empty">{t.t('还没有结果。')}</p>
          ) : (
            <>
              {result.narrative !== undefined && result.narrative !== null && <NarrativeCard narrative={result.narrative as Narrative} />}
              {sheet && <DataSheet />}
              {tables.map((x) => (
                <ResultTableCard key={x.id} table={x} />
              ))}
            </>
          )}
          {meta.hasRules && <ChangeLog history={spec.history ?? []} english={spec.text?.lang === 'en'} />}
        </div>
        {figure && <SmallPreview />}
      </div>
    </div>
  );
}
