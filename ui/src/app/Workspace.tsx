// The main area: the selected tab of the simulation track, or the measured track's page.
import { useApp } from './AppContext';
import { BoardView } from '../board/BoardView';
import { EditingBanner } from '../board/EditingBanner';
import { ExportTab } from '../export/ExportTab';
import { MeasuredWorkspace } from '../measured/MeasuredWorkspace';
import { VerifyTab } from '../verify/VerifyTab';
import { useStore } from '../state/useStore';
import { GenerateTab } from '../tabs/GenerateTab';
import { GuideTab } from '../tabs/GuideTab';
import { ResultsTab } from '../tabs/ResultsTab';

function SimulationWorkspace() {
  const { sim } = useApp();
  const tab = useStore(sim, (s) => s.tab);
  return (
    <div className="workspace" data-track="sim" data-tab={tab}>
      {tab !== 'layout' && <EditingBanner />}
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
        <BoardView />
      )}
    </div>
  );
}

export function Workspace() {
  const { sim } = useApp();
  const track = useStore(sim, (s) => s.track);
  return <main className="main-area">{track === 'sim' ? <SimulationWorkspace /> : <MeasuredWorkspace />}</main>;
}
