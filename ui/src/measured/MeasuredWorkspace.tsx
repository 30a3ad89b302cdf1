// The measured track's main area: the lane quantification (or its refusal page) while an image
// is held, the refusal page for a simulated table, the selected tab of a loaded table, or the
// import page.
import { useApp } from '../app/AppContext';
import { useStore } from '../state/useStore';
import { DataTab } from './DataTab';
import { MeasuredExportTab } from './ExportTab';
import { ImportPage } from './ImportPage';
import { LaneView } from './lanes/LaneView';
import { RefusedImagePage } from './lanes/RefusedImagePage';
import { RefusedPage } from './RefusedPage';
import { MeasuredResultsTab } from './ResultsTab';
import { RobustnessTab } from './RobustnessTab';
import '../tabs/workbench.css';
import './measured.css';

function LoadedTable() {
  const { measured } = useApp();
  const tab = useStore(measured, (s) => s.tab);
  switch (tab) {
    case 'data':
      return <DataTab />;
    case 'results':
      return <MeasuredResultsTab />;
    case 'robustness':
      return <RobustnessTab />;
    case 'export':
      return <MeasuredExportTab />;
  }
}

export function MeasuredWorkspace() {
  const { measured, lanes } = useApp();
  const file = useStore(measured, (s) => s.file);
  const tab = useStore(measured, (s) => s.tab);
  const image = useStore(lanes, (s) => s.image);
  let body;
  if (image) body = image.refused ? <RefusedImagePage reason={image.refused} /> : <LaneView />;
  else if (file?.refused) body = <RefusedPage reason={file.refused} />;
  else if (file) body = <LoadedTable />;
  else body = <ImportPage />;
  return (
    <div className="workspace" data-track="measured" data-tab={image ? 'lanes' : file && !file.refused ? tab : undefined}>
      {body}
    </div>
  );
}
