// The generate tab: toolbar, live preview with handles, status bar, notes and the drawer on the
// left; module picker, presets, forms, figure text and corner tag in the side panel.
import { memo, useState } from 'react';
import { useApp } from '../app/AppContext';
import { CornerTag } from '../forms/CornerTag';
import { FigureTextEditor } from '../forms/FigureTextEditor';
import { ModulePicker } from '../forms/ModulePicker';
import { LockToggle, NewSampleButton, SampleActions } from '../forms/SampleActions';
import { SchemaForm } from '../forms/SchemaForm';
import type { Schema } from '../forms/schema';
import { ViewModeSwitch } from '../forms/ViewModeSwitch';
import { DataSheet } from '../preview/DataSheet';
import { NarrativeCard, type Narrative } from '../preview/NarrativeCard';
import { PreviewStage } from '../preview/PreviewStage';
import { ResultTableCard } from '../preview/ResultTables';
import type { ResultTable } from '../preview/resultTable';
import type { Sheet } from '../preview/sheetEdits';
import { sameFields } from '../state/storeSelection';
import { useStore } from '../state/useStore';
import './workbench.css';

function StatusBar() {
  const { sim, preview, catalogue, translator: t } = useApp();
  const { spec, result, rendering, renderError } = useStore(sim);
  const { image } = useStore(preview);
  const meta = catalogue.meta(spec.moduleId);
  const natural = image ? { width: Math.round(image.width / image.scale), height: Math.round(image.height / image.scale) } : null;
  return (
    <figcaption className="status-bar">
      <span className="module-name">{t.t(meta.name)}</span>
      {renderError ? (
        <span className="render-error" role="alert">
          {t.t('预览失败：{0}', [t.message(renderError)])}
        </span>
      ) : (
        <>
          {result && <span className="check-code">{t.t('校验码 {0}', [result.checkCode])}</span>}
          {natural && <span className="size">{t.t('{0} × {1} px', [natural.width, natural.height])}</span>}
          {sim.seedLocked && <span className="locked">{t.t('样本已锁定')}</span>}
          {rendering && <span className="rendering">{t.t('更新中…')}</span>}
        </>
      )}
    </figcaption>
  );
}

const NO_NOTES: readonly string[] = [];

type DrawerTab = 'sheet' | 'summary' | 'narrative';

function Drawer() {
  const { sim, translator: t } = useApp();
  const { result } = useStore(sim);
  const [tab, setTab] = useState<DrawerTab>('sheet');
  if (!result) return null;
  const tables = result.tables as ResultTable[];
  const sheet = result.sheet as Sheet | null;
  const editable = sheet !== null && sheet !== undefined;
  const summary = tables.length === 1 ? tables : tables.filter((x) => x.id !== 'data');
  const tabs: { id: DrawerTab; label: string }[] = [
    { id: 'sheet', label: editable ? '实时可编辑数据表' : '主数据表' },
    { id: 'summary', label: '汇总与检验结果' },
    { id: 'narrative', label: '算法过程与中英表述' },
  ];
  return (
    <div className="drawer">
      <div className="tabs" role="tablist" aria-label={t.t('同屏数据表与算法表述')}>
        {tabs.map((x) => (
          <button key={x.id} type="button" role="tab" aria-selected={tab === x.id} onClick={() => setTab(x.id)}>
            {t.t(x.label)}
          </button>
        ))}
      </div>
      <div className="drawer-body">
        {tab === 'sheet' && editable && <DataSheet />}
        {tab === 'sheet' && !editable && tables.length > 0 && <ResultTableCard table={tables[0]} compact />}
        {tab === 'summary' && summary.map((x) => <ResultTableCard key={x.id} table={x} compact />)}
        {tab === 'narrative' && result.narrative !== undefined && <NarrativeCard narrative={result.narrative as Narrative} compact />}
      </div>
    </div>
  );
}

// Drawn again only when the spec changes: answers and the rendering flag leave the forms alone.
const SidePanel = memo(function SidePanel() {
  const { sim, catalogue } = useApp();
  const spec = useStore(sim, (s) => s.spec);
  const meta = catalogue.meta(spec.moduleId);
  const limits = sim.limits;
  return (
    <aside className="side-panel">
      <ModulePicker />
      <SampleActions />
      <SchemaForm key={`p-${spec.moduleId}`} schema={meta.paramSchema as Schema} values={spec.params} limits={limits} prefix="" onPatch={(p) => sim.setParamsPatch(p)} />
      <SchemaForm key={`s-${spec.moduleId}`} schema={meta.styleSchema as Schema} values={spec.style} limits={limits} prefix="style." onPatch={(p) => sim.setStylesPatch(p)} />
      <FigureTextEditor />
      <CornerTag />
    </aside>
  );
});

export function GenerateTab() {
  const { sim, translator: t } = useApp();
  const moduleId = useStore(sim, (s) => s.spec.moduleId);
  const rendering = useStore(sim, (s) => s.rendering);
  const notes = useStore(sim, (s) => s.result?.notes ?? NO_NOTES, sameFields);
  const [drawer, setDrawer] = useState(false);
  return (
    <div className="generate-tab">
      <section className="preview" aria-label={t.t('预览')}>
        <div className="toolbar">
          <NewSampleButton />
          <LockToggle />
          <ViewModeSwitch />
          <span className="toolbar-right">
            <button type="button" aria-pressed={drawer} onClick={() => setDrawer(!drawer)}>
              {t.t(drawer ? '收起同屏数据表' : '同屏数据表与算法表述')}
            </button>
            <button type="button" onClick={() => sim.setTab('results')}>
              {t.t('完整结果页')}
            </button>
          </span>
        </div>
        <figure className="preview-frame" data-rendering={rendering} data-module={moduleId}>
          <PreviewStage />
          <StatusBar />
        </figure>
        {notes.length > 0 && (
          <ul className="render-notes">
            {notes.map((n, i) => (
              <li key={i}>{t.message(n)}</li>
            ))}
          </ul>
        )}
        {drawer && <Drawer />}
      </section>
      <SidePanel />
    </div>
  );
}
