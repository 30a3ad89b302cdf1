// The settings of the lane quantification: the image, the lane controls, one group per region,
// adding a region, the export, and the store's error. Every change is one patch with its log text.
import { useState, type ReactNode } from 'react';
import { useApp } from '../../app/AppContext';
import { InlineError } from '../../app/InlineError';
import { exportMeasuredBundle, type MeasuredExportOptions } from '../../flows/measuredFlows';
import { useStore } from '../../state/useStore';
import { ExportChoices } from '../ExportChoices';
import {
  BASELINES,
  fromPercent,
  labelsText,
  laneEdits,
  LANES_MAX,
  LANES_MIN,
  MAX_REGIONS,
  POLARITIES,
  REGION_NAME_MAX,
  toPercent,
  type LaneEdit,
  type LaneImage,
  type LaneRegion,
  type LaneSpec,
} from './laneSpec';

const HASH_SHOWN = 24;
const IDEOGRAPHIC_SPACE = '\u3000';
const SEPARATOR = ' · ';

function useTexts() {
  const { translator: t } = useApp();
  return (text: string, args?: readonly unknown[]) => t.t(text, args);
}

function usePatch() {
  const { lanes } = useApp();
  return (edit: LaneEdit | null) => {
    if (edit) lanes.patch(edit.changes, edit.text);
  };
}

function Group({ id, title, label, children }: { id: string; title: string; label?: ReactNode; children: ReactNode }) {
  return (
    <details className="side-section lane-group" data-section={id} open>
      <summary className="section-head">
        <h3>{title}</h3>
        {label}
      </summary>
      {children}
    </details>
  );
}

function Slider(props: { label: string; value: number; min: number; max: number; step: number; shown: string; onChange(value: number): void }) {
  return (
    <label className="field slider-field">
      <span className="field-label">
        {props.label}
        <output>{props.shown}</output>
      </span>
      <input
        type="range"
        aria-label={props.label}
        min={props.min}
        max={props.max}
        step={props.step}
        value={props.value}
        onChange={(e) => props.onChange(Number(e.target.value))}
      />
    </label>
  );
}

function Segments<T extends string>(props: { label: string; value: T; options: readonly { value: T; label: string }[]; onChange(value: T): void }) {
  const { translator: t } = useApp();
  return (
    <div className="field">
      <span className="field-label">{props.label}</span>
      <div className="segments" role="radiogroup" aria-label={props.label}>
        {props.options.map((o) => (
          <button key={o.value} type="button" role="radio" aria-checked={props.value === o.value} onClick={() => props.onChange(o.value)}>
            {t.t(o.label)}
          </button>
        ))}
      </div>
    </div>
  );
}

function ImageHeader({ image }: { image: LaneImage }) {
  const { lanes, translator: t } = useApp();
  const line = [t.t('SHA-256'), ' ', image.sha256.slice(0, HASH_SHOWN), '…', IDEOGRAPHIC_SPACE, image.width, ' × ', image.height].join('');
  return (
    <section className="side-section source" data-section="source">
      <header className="section-head">
        <h3 className="file-name">{image.name}</h3>
      </header>
      <p className="source-line">
        <span title={image.sha256}>{line}</span>
      </p>
      <p className="field-help">{t.t('图片只读。按 8 位灰度读取：用采集软件导出的原图，不要用截图或调过对比度的图。')}</p>
      <div className="action-row">
        <button type="button" onClick={() => lanes.close()}>
          {t.t('关闭')}
        </button>
      </div>
    </section>
  );
}

/** The labels as typed stay in the box while it has the focus; each keystroke is a patch. */
function LabelsField({ spec }: { spec: LaneSpec }) {
  const { translator: t } = useApp();
  const texts = useTexts();
  const patch = usePatch();
  const [draft, setDraft] = useState<string | null>(null);
  const label = t.t('泳道标签（用逗号分开）');
  return (
    <label className="field">
      <span className="field-label">{label}</span>
      <input
        type="text"
        aria-label={label}
        value={draft ?? labelsText(spec.labels)}
        onChange={(e) => {
          setDraft(e.target.value);
          patch(laneEdits.labels(e.target.value, texts));
        }}
        onBlur={() => setDraft(null)}
      />
    </label>
  );
}

function LaneGroup({ spec, dark }: { spec: LaneSpec; dark: boolean | null }) {
  const { translator: t } = useApp();
  const texts = useTexts();
  const patch = usePatch();
  const lanes = Math.min(LANES_MAX, Math.max(LANES_MIN, Math.round(spec.lanes) || LANES_MIN));
  const width = Math.round(spec.laneWidth * 100);
  const polarity = dark === null ? undefined : <span className="section-label">{t.t(dark ? '浅底深带' : '深底亮带')}</span>;
  return (
    <Group id="lanes" title={t.t('泳道')} label={polarity}>
      <Slider
        label={t.t('泳道数')}
        value={lanes}
        min={LANES_MIN}
        max={LANES_MAX}
        step={1}
        shown={String(lanes)}
        onChange={(n) => patch(laneEdits.lanes(spec, n, texts))}
      />
      <p className="field-help">{t.t('区域按泳道数等分。泳道不等宽或歪斜的图，这个方法不适用。')}</p>
      <Slider
        label={t.t('测量宽度')}
        value={width}
        min={30}
        max={100}
        step={5}
        shown={width + '%'}
        onChange={(n) => patch(laneEdits.laneWidth(n, texts))}
      />
      <Segments label={t.t('信号方向')} value={spec.polarity} options={POLARITIES} onChange={(v) => patch(laneEdits.polarity(v, texts))} />
      <Segments label={t.t('基线')} value={spec.baseline} options={BASELINES} onChange={(v) => patch(laneEdits.baseline(v, texts))} />
      <label className="field">
        <span className="field-label">{t.t('参照泳道（记为 1）')}</span>
        <select aria-label={t.t('参照泳道（记为 1）')} value={spec.reference} onChange={(e) => patch(laneEdits.reference(Number(e.target.value), texts))}>
          {Array.from({ length: lanes }, (_, i) => {
            const lane = t.t('第 {0} 道', [i + 1]);
            return (
              <option key={i} value={i}>
                {spec.labels[i] ? lane + SEPARATOR + spec.labels[i] : lane}
              </option>
            );
          })}
        </select>
      </label>
      <label className="field">
        <span className="field-label">{t.t('内参条带')}</span>
        <select aria-label={t.t('内参条带')} value={spec.control} onChange={(e) => patch(laneEdits.control(spec, Number(e.target.value), texts))}>
          <option value={-1}>{t.t('不用内参校正')}</option>
          {spec.rois.map((r, i) => (
            <option key={i} value={i}>
              {r.name}
            </option>
          ))}
        </select>
      </label>
      <LabelsField spec={spec} />
    </Group>
  );
}

function RegionGroup({ spec, index }: { spec: LaneSpec; index: number }) {
  const { translator: t } = useApp();
  const texts = useTexts();
  const patch = usePatch();
  const region = spec.rois[index];
  const change = (partial: Partial<LaneRegion>) => patch(laneEdits.region(spec, index, { ...region, ...partial }, texts));
  const edge = (key: 'x' | 'y' | 'w' | 'h', label: string, min: number) => (
    <Slider
      label={t.t(label)}
      value={toPercent(region[key])}
      min={min}
      max={key === 'x' || key === 'y' ? 98 : 100}
      step={0.2}
      shown={toPercent(region[key]).toFixed(1) + '%'}
      onChange={(v) => change({ [key]: fromPercent(v) })}
    />
  );
  const mark = spec.control === index ? <span className="section-label control-mark">{t.t('内参')}</span> : undefined;
  return (
    <Group id={'region-' + (index + 1)} title={t.t('区域') + ' ' + (index + 1) + SEPARATOR + region.name} label={mark}>
      <label className="field">
        <span className="field-label">{t.t('名称')}</span>
        <input type="text" aria-label={t.t('名称')} maxLength={REGION_NAME_MAX} value={region.name} onChange={(e) => change({ name: e.target.value })} />
      </label>
      {edge('x', '左边', 0)}
      {edge('y', '上边', 0)}
      {edge('w', '宽', 1)}
      {edge('h', '高', 1)}
      <p className="field-help">{t.t('区域要把一排条带整个框进去，上下各留出一段没有条带的地方：基线和检出限是从这两段算的。')}</p>
      <div className="action-row">
        <button type="button" disabled={spec.rois.length <= 1} onClick={() => patch(laneEdits.deleteRegion(spec, index, texts))}>
          {t.t('删除这个区域')}
        </button>
      </div>
    </Group>
  );
}

function ExportGroup({ spec }: { spec: LaneSpec }) {
  const app = useApp();
  const { lanes, core, translator: t } = app;
  const checkCode = useStore(lanes, (s) => s.result?.checkCode ?? null);
  const [options, setOptions] = useState<MeasuredExportOptions>({ scale: 2, dpi: 300 });
  const [running, setRunning] = useState(false);
  const [written, setWritten] = useState<{ count: number; location: string } | null>(null);
  const [error, setError] = useState<string | null>(null);

  const run = async () => {
    if (checkCode === null) return;
    setRunning(true);
    setError(null);
    try {
      const done = await exportMeasuredBundle(
        { files: app.files, records: app.exportRecords, sha256Hex: (bytes) => core.sha256Hex(bytes) },
        () => app.client.exportLanes(spec, options),
        checkCode,
      );
      if (done.receipt) setWritten({ count: done.receipt.files.length, location: done.receipt.location });
      setError(done.error);
    } finally {
      setRunning(false);
    }
  };

  return (
    <Group id="export" title={t.t('导出')}>
      <div className="export-choices">
        <ExportChoices options={options} onChange={setOptions} />
      </div>
      <p className="field-help">{t.t('写出 PNG、SVG、XLSX（定量表、各泳道剖面、设置与日志）和清单。图上带原图文件名和哈希，不带模拟标识。')}</p>
      <div className="action-row">
        <button type="button" className="export-run" disabled={running || checkCode === null} onClick={() => void run()}>
          {running ? t.t('正在导出…') : t.t('导出')}
        </button>
      </div>
      <InlineError error={error} />
      {written && (
        <p className="written" role="status">
          {[t.t('已写出'), written.count, t.t('个文件到'), t.message(written.location)].join(' ')}
        </p>
      )}
    </Group>
  );
}

export function LaneSettingsPanel() {
  const { lanes, translator: t } = useApp();
  const { image, spec, result, error } = useStore(lanes);
  const texts = useTexts();
  const patch = usePatch();
  if (!image || !spec) return null;
  return (
    <aside className="side-panel measured-settings lane-settings" aria-label={t.t('泳道定量设置')}>
      <ImageHeader image={image} />
      <LaneGroup spec={spec} dark={result ? result.dark : null} />
      {spec.rois.map((_, i) => (
        <RegionGroup key={i} spec={spec} index={i} />
      ))}
      <div className="action-row add-region">
        <button type="button" disabled={spec.rois.length >= MAX_REGIONS} onClick={() => patch(laneEdits.addRegion(spec, texts))}>
          {t.t('再加一排条带（如内参）')}
        </button>
      </div>
      <ExportGroup spec={spec} />
      <InlineError error={error} />
    </aside>
  );
}
