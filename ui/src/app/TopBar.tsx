// The top bar: product name and track switch, the workspace tabs, and the project name,
// language button and project buttons.
import { useState } from 'react';
import { useApp } from './AppContext';
import { openProject, saveProject } from '../flows/projectFlows';
import { UNTITLED } from '../state/SimulationStore';
import { useStore } from '../state/useStore';
import { LANE_TAB, LANGUAGE_BUTTON, MEASURED_TABS, PRODUCT_NAME, PROJECT_NAME_MAX, SIMULATION_TABS, TRACKS } from './texts';

function TrackSwitch() {
  const { sim, translator: t } = useApp();
  const track = useStore(sim, (s) => s.track);
  return (
    <div className="track-switch" role="radiogroup" aria-label={t.t('轨道')}>
      {TRACKS.map((item) => (
        <button
          key={item.id}
          type="button"
          role="radio"
          aria-checked={track === item.id}
          title={t.t(item.title)}
          className={track === item.id ? 'selected' : undefined}
          onClick={() => sim.setTrack(item.id)}
        >
          {t.t(item.label)}
        </button>
      ))}
    </div>
  );
}

function SimulationTabs() {
  const { sim, translator: t } = useApp();
  const tab = useStore(sim, (s) => s.tab);
  return (
    <div className="tabs" role="tablist" aria-label={t.t('工作区')}>
      {SIMULATION_TABS.map((item) => (
        <button
          key={item.id}
          type="button"
          role="tab"
          aria-selected={tab === item.id}
          data-tab={item.id}
          onClick={() => sim.setTab(item.id)}
        >
          {t.t(item.label)}
        </button>
      ))}
    </div>
  );
}

function MeasuredTabs() {
  const { measured, lanes, translator: t } = useApp();
  const state = useStore(measured);
  const { image } = useStore(lanes);
  if (image) {
    return (
      <div className="tabs" role="tablist" aria-label={t.t('工作区')}>
        <button type="button" role="tab" aria-selected data-tab="lanes">
          {t.t(LANE_TAB)}
        </button>
      </div>
    );
  }
  const usable = state.file !== null && !state.file.refused;
  return (
    <div className="tabs" role="tablist" aria-label={t.t('工作区')}>
      {MEASURED_TABS.map((item) => (
        <button
          key={item.id}
          type="button"
          role="tab"
          aria-selected={usable && state.tab === item.id}
          disabled={!usable}
          data-tab={item.id}
          onClick={() => measured.setTab(item.id)}
        >
          {t.t(item.label)}
        </button>
      ))}
    </div>
  );
}

function ProjectName() {
  const { sim, measured, translator: t } = useApp();
  const track = useStore(sim, (s) => s.track);
  const projectName = useStore(sim, (s) => s.projectName);
  const measuredState = useStore(measured);
  const value = track === 'sim' ? projectName : measuredState.projectName;
  const label = t.t('工程名称');
  return (
    <input
      className="project-name"
      type="text"
      aria-label={label}
      placeholder={label}
      maxLength={PROJECT_NAME_MAX}
      value={value === UNTITLED ? t.t(UNTITLED) : value}
      onChange={(e) => {
        const name = e.target.value.slice(0, PROJECT_NAME_MAX);
        if (track === 'sim') sim.setProjectName(name);
        else measured.setProjectName(name);
      }}
    />
  );
}

function LanguageButton() {
  const { languageSwitch, translator: t } = useApp();
  const face = LANGUAGE_BUTTON[t.lang];
  return (
    <button type="button" className="language" title={t.t(face.title)} onClick={() => languageSwitch.click()}>
      {t.t(face.face)}
    </button>
  );
}

export function TopBar() {
  const app = useApp();
  const { sim, translator: t } = app;
  const track = useStore(sim, (s) => s.track);
  const [busy, setBusy] = useState(false);
  const flow = (run: typeof saveProject) => async () => {
    setBusy(true);
    try {
      await run(app);
    } finally {
      setBusy(false);
    }
  };
  return (
    <header className="top-bar">
      <div className="top-left">
        <span className="product">{t.t(PRODUCT_NAME)}</span>
        <TrackSwitch />
      </div>
      <nav className="top-middle">{track === 'sim' ? <SimulationTabs /> : <MeasuredTabs />}</nav>
      <div className="top-right">
        <ProjectName />
        <LanguageButton />
        <button type="button" className="open-project" disabled={busy} onClick={() => void flow(openProject)()}>
          {t.t('打开工程')}
        </button>
        <button type="button" className="save-project" disabled={busy} onClick={() => void flow(saveProject)()}>
          {t.t('保存工程')}
        </button>
      </div>
    </header>
  );
}
