// The lane quantification of a held image: the figure on its stage with the result's notes and
// the bands table on the left, the settings on the right.
import { useApp } from '../../app/AppContext';
import { ResultTableCard } from '../../preview/ResultTables';
import { useStore } from '../../state/useStore';
import { MEASURED_BADGE } from '../ResultsTab';
import { LaneSettingsPanel } from './LaneSettingsPanel';
import { LaneStage } from './LaneStage';
import './lanes.css';

function Findings() {
  const { lanes, translator: t } = useApp();
  const result = useStore(lanes, (s) => s.result);
  if (!result) return null;
  return (
    <>
      {result.notes.length > 0 && (
        <ul className="issues lane-notes">
          {result.notes.map((note, i) => (
            <li key={i} className="warning">
              {t.message(note)}
            </li>
          ))}
        </ul>
      )}
      {result.tables.map((table) => (
        <ResultTableCard key={table.id} table={table} badge={MEASURED_BADGE} translated />
      ))}
    </>
  );
}

export function LaneView() {
  const { lanes, translator: t } = useApp();
  const busy = useStore(lanes, (s) => s.busy);
  return (
    <div className="generate-tab lane-view">
      <section className="preview" aria-label={t.t('泳道定量')}>
        <figure className="preview-frame" data-rendering={busy}>
          <LaneStage />
        </figure>
        <Findings />
      </section>
      <LaneSettingsPanel />
    </div>
  );
}
