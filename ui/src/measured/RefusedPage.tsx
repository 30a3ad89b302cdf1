// A table this tool exported as simulated data: the engine's reason, and the ways on — a
// simulated blueprint of it, or another file.
import { useApp } from '../app/AppContext';
import { InlineError } from '../app/InlineError';
import { blueprintToSimulation } from '../flows/measuredFlows';
import { useStore } from '../state/useStore';

export function RefusedPage({ reason }: { reason: string }) {
  const { measured, sim, translator: t } = useApp();
  const { busy, error } = useStore(measured);
  return (
    <div className="refused">
      <h2>{t.t('这份文件不能当作实测数据')}</h2>
      <p>{t.message(reason)}</p>
      <div className="action-row">
        <button type="button" disabled={busy} onClick={() => void blueprintToSimulation(measured, sim)}>
          {t.t('以此为蓝本生成模拟数据')}
        </button>
        <button type="button" onClick={() => measured.close()}>
          {t.t('换一份文件')}
        </button>
      </div>
      <InlineError error={error} />
    </div>
  );
}
