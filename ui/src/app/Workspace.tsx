// The main area: the selected tab of the simulation track, or the measured track's page.
import { useApp } from './AppContext';
import { ExportTab } from '../export/ExportTab';
import { MeasuredWorkspace } from '../measured/MeasuredWorkspace';
import { VerifyTab } from '../verify/VerifyTab';
import { useStore } from '../state/useStore';
import { GenerateTab } from '../tabs/GenerateTab';
import { GuideTab } from '../tabs/GuideTab';
import { ResultsTab } from '../tabs/ResultsTab';

function Later({ text }: { text: string }) {
  const { translator: t } = useApp();
  return <p className="later">{t.t(text)}</p>;
}

function BoardSlotBanner() {
  const { board, translator: t } = useApp();
  const { editing } = useStore(board);
  if (!editing) return null;
  return (
    <div className="slot-banner" role="status">
      <span>{t.t('正在编辑图版的图位「{0}」', [editing.title])}</span>
      <button type="button" disabled>
        {t.t('存回图位')}
      </button>
      <button type="button" onClick={() => board.setEditing(null)}>
        {t.t('不存')}
      </button>
    </div>
  );
}

function SimulationWorkspace() {
  const { sim } = useApp();
  const tab = useStore(sim, (s) => s.tab);
  return (
    <div className="workspace" data-track="sim" data-tab={tab}>
      {tab !== 'layout' && <BoardSlotBanner />}
      {tab === 'generate' ? (
        <GenerateTab />
      ) : tab === 'results' ? (
        <ResultsTab />
      ) : tab === 'guide' ? (
        <GuideTab />
      ) : tab === 'export' ? (
        <ExportTab />
      ) : tab === 'verify' ? (
        <VerifyTab />
      ) : (
        <Later text="这一页在后续版本中提供。" />
      )}
    </div>
  );
}

export function Workspace() {
  const { sim } = useApp();
  const track = useStore(sim, (s) => s.track);
  return <main className="main-area">{track === 'sim' ? <SimulationWorkspace /> : <MeasuredWorkspace />}</main>;
}
