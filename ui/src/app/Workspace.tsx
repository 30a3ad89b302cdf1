// The main area: the selected tab of the simulation track, or the measured track's page.
import { useApp } from './AppContext';
import { ExportTab } from '../export/ExportTab';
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

// A refused table: the engine's reason, and the way on to a simulated blueprint of it.
function RefusedTable({ reason }: { reason: string }) {
  const { measured, sim, client, core, catalogue, translator: t } = useApp();
  const { spec, busy } = useStore(measured);
  const blueprint = async () => {
    measured.setBusy(true);
    try {
      const prefix = catalogue.meta('stats').seedPrefix;
      const seeds = Array.from({ length: 8 }, () => core.newSeedCode(prefix));
      const answer = await client.blueprint(spec, seeds);
      sim.loadSpec(answer.spec as Parameters<typeof sim.loadSpec>[0]);
    } catch (e) {
      sim.setNotice({ kind: 'error', text: e instanceof Error ? e.message : String(e) });
    } finally {
      measured.setBusy(false);
    }
  };
  return (
    <div className="refused">
      <h2>{t.t('这份文件不能当作实测数据')}</h2>
      <p>{t.message(reason)}</p>
      <button type="button" disabled={busy} onClick={() => void blueprint()}>
        {t.t('以此为蓝本生成模拟数据')}
      </button>
      <button type="button" onClick={() => measured.closeFile()}>
        {t.t('换一份文件')}
      </button>
    </div>
  );
}

function MeasuredWorkspace() {
  const { measured, lanes } = useApp();
  const { file } = useStore(measured);
  const { image } = useStore(lanes);
  let body;
  if (image) body = <Later text="图像条带定量将在后续版本中提供。" />;
  else if (file?.refused) body = <RefusedTable reason={file.refused} />;
  else if (file) body = <Later text="这一页在后续版本中提供。" />;
  else body = <Later text="导入实测数据表格将在后续版本中提供。" />;
  return (
    <div className="workspace" data-track="measured">
      {body}
    </div>
  );
}

export function Workspace() {
  const { sim } = useApp();
  const track = useStore(sim, (s) => s.track);
  return <main className="main-area">{track === 'sim' ? <SimulationWorkspace /> : <MeasuredWorkspace />}</main>;
}
