// The data tab: the measured figure with its status bar, the result's notes and the first
// issues on the left; the settings panel on the right.
import { useApp } from '../app/AppContext';
import { useImageCanvas } from '../preview/PreviewStage';
import { useStore } from '../state/useStore';
import { FigureStage } from './FigureStage';
import type { Issue } from './measuredSpec';
import { SettingsPanel } from './SettingsPanel';

/** Issues shown under the figure; the rest are in the results tab's check report. */
const SHOWN_ISSUES = 4;

/** The figure's pixels at their display width. */
export function MeasuredCanvas({ className }: { className: string }) {
  const { measured, translator: t } = useApp();
  const { image, displayWidth } = useStore(measured.figure);
  const checkCode = useStore(measured, (s) => s.result?.checkCode ?? '');
  const canvas = useImageCanvas(image);
  return (
    <canvas
      ref={canvas}
      className={className}
      role="img"
      aria-label={t.t('实测数据的图')}
      data-check-code={checkCode}
      data-scale={image?.scale ?? ''}
      style={displayWidth > 0 ? { width: displayWidth + 'px' } : undefined}
      hidden={!image}
    />
  );
}

function Stage() {
  const { measured } = useApp();
  return (
    <FigureStage figure={measured.figure}>
      <MeasuredCanvas className="measured-canvas" />
    </FigureStage>
  );
}

function StatusBar() {
  const { measured, translator: t } = useApp();
  const { result, busy, error, file } = useStore(measured);
  if (error) {
    return (
      <figcaption className="status-bar">
        <span className="render-error" role="alert">
          {t.message(error)}
        </span>
      </figcaption>
    );
  }
  const rows = result?.rows ?? [];
  const entered = rows.filter((r) => r.value !== null).length;
  const errors = result?.issues.filter((i) => i.level === 'error').length ?? 0;
  const warnings = result?.issues.filter((i) => i.level === 'warning').length ?? 0;
  return (
    <figcaption className="status-bar">
      {result && (
        <>
          <span className="check-code">
            {t.t('校验码')} <strong>{result.checkCode}</strong>
          </span>
          <span className="entered">
            {t.t('进入分析')} {entered}/{rows.length} {t.t('个值')}
          </span>
          <span className={errors > 0 ? 'issue-count has-errors' : 'issue-count'}>
            {errors}
            {t.t('  个错误，')}
            {warnings}
            {t.t('  个警告')}
          </span>
        </>
      )}
      <span className="state">{busy ? t.t('计算中…') : (file?.name ?? '')}</span>
    </figcaption>
  );
}

function Findings() {
  const { measured, translator: t } = useApp();
  const result = useStore(measured, (s) => s.result);
  if (!result) return null;
  const serious: Issue[] = result.issues.filter((i) => i.level === 'error' || i.level === 'warning');
  const more = serious.length - SHOWN_ISSUES;
  return (
    <>
      {result.notes.length > 0 && (
        <ul className="render-notes">
          {result.notes.map((n, i) => (
            <li key={i}>{t.message(n)}</li>
          ))}
        </ul>
      )}
      {serious.length > 0 && (
        <ul className="issues">
          {serious.slice(0, SHOWN_ISSUES).map((issue, i) => (
            <li key={i} className={issue.level}>
              {t.message(issue.message)}
            </li>
          ))}
          {more > 0 && (
            <li className="more">
              {t.t('还有')} {more}
              {t.t('  条，见「结果与记录」页的校验报告。')}
            </li>
          )}
        </ul>
      )}
    </>
  );
}

export function DataTab() {
  const { measured, translator: t } = useApp();
  const busy = useStore(measured, (s) => s.busy);
  return (
    <div className="generate-tab measured-data">
      <section className="preview" aria-label={t.t('实测数据的图')}>
        <figure className="preview-frame" data-rendering={busy}>
          <Stage />
          <StatusBar />
        </figure>
        <Findings />
      </section>
      <SettingsPanel />
    </div>
  );
}
