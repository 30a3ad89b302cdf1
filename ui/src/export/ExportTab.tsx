// The simulation track's export tab: the current figure, the purpose, scale and resolution,
// the list of files the bundle will hold, and the receipt of the last export.
import { useState } from 'react';
import { useApp } from '../app/AppContext';
import { useImageCanvas } from '../preview/PreviewStage';
import { exportSimulation, exportSize, type Receipt } from '../flows/exportFlow';
import { ExportReceipt } from './ExportReceipt';
import type { ExportOptions } from '../state/SimulationStore';
import { useStore } from '../state/useStore';

/** The four purposes a simulated export can declare, with their hints. */
export const PURPOSES = [
  { id: 'teaching', label: '教学演示', hint: '课堂、组会、培训里讲解图怎么读' },
  { id: 'layout', label: '实验预排版', hint: '实验做完之前先排好图版的位置和比例' },
  { id: 'pipeline', label: '分析流程测试', hint: '用已知答案的数据检查分析脚本' },
  { id: 'method', label: '方法示意', hint: '在方法介绍里示意这类图长什么样' },
] as const;

const SCALES: ExportOptions['scale'][] = [1, 2, 3, 4, 5];
const RESOLUTIONS: ExportOptions['dpi'][] = [150, 300, 600];
const BLOT_STYLE_MODULES = new Set(['wb', 'wb-membrane']);

function StillPreview() {
  const { preview, translator: t } = useApp();
  const { image } = useStore(preview);
  const canvas = useImageCanvas(image);
  return <canvas ref={canvas} className="export-preview" role="img" aria-label={t.t('导出预览')} hidden={!image} />;
}

export function ExportTab() {
  const app = useApp();
  const { sim, core, translator: t } = app;
  const { spec, exportOptions, result, wbQualityConfirmed } = useStore(sim);
  const [running, setRunning] = useState(false);
  const [receipt, setReceipt] = useState<Receipt | null>(null);
  const blotStep = BLOT_STYLE_MODULES.has(spec.moduleId) && !wbQualityConfirmed[spec.moduleId];
  const purpose = PURPOSES.find((p) => p.id === spec.purpose) ?? PURPOSES[0];

  const run = async () => {
    setRunning(true);
    try {
      const done = await exportSimulation(
        {
          client: app.client,
          files: app.files,
          known: app.known,
          records: app.exportRecords,
          sha256Hex: (bytes) => core.sha256Hex(bytes),
          notify: (notice) => sim.setNotice(notice),
          english: t.inLanguage('en'),
        },
        spec,
        exportOptions,
      );
      if (done) setReceipt(done);
    } finally {
      setRunning(false);
    }
  };

  const size = result ? exportSize(result.width / result.scale, result.height / result.scale, exportOptions) : null;
  const tables = (result?.tables ?? []) as { title?: string }[];
  return (
    <div className="export-tab">
      <section className="export-left">
        {blotStep ? <p className="later">{t.t('先在「生成」里确认印迹样式，再导出。')}</p> : <StillPreview />}
        {size && (
          <p className="export-size">
            {t.t('导出尺寸约 {0} × {1} 像素，{2}  DPI 下约  {3} × {4} cm', [size.width, size.height, exportOptions.dpi, size.widthCm, size.heightCm])}
          </p>
        )}
      </section>
      <section className="export-right">
        <h2>{t.t('导出')}</h2>
        <p>{t.t('导出高分辨率图像（PNG / SVG）与配套统计数据表（CSV / XLSX）。')}</p>
        <fieldset>
          <legend>{t.t('用途标识')}</legend>
          {PURPOSES.map((p) => (
            <label key={p.id} className="purpose">
              <input type="radio" name="purpose" value={p.id} checked={p.id === purpose.id} onChange={() => sim.setPurpose(p.id)} />
              <span>{t.t(p.label)}</span>
              <small>{t.t(p.hint)}</small>
            </label>
          ))}
        </fieldset>
        <label>
          {t.t('倍率')}
          <select value={exportOptions.scale} onChange={(e) => sim.setExportOptions({ scale: Number(e.target.value) as ExportOptions['scale'] })}>
            {SCALES.map((s) => (
              <option key={s} value={s}>{t.t('{0}×', [s])}</option>
            ))}
          </select>
        </label>
        <label>
          {t.t('分辨率')}
          <select value={exportOptions.dpi} onChange={(e) => sim.setExportOptions({ dpi: Number(e.target.value) as ExportOptions['dpi'] })}>
            {RESOLUTIONS.map((d) => (
              <option key={d} value={d}>{t.t('{0} DPI', [d])}</option>
            ))}
          </select>
        </label>
        <h3>{t.t('导出文件')}</h3>
        <ul className="export-files">
          <li>{t.t('干净无标注图（_clean.png / _clean.svg）')}</li>
          <li>{t.t('独立标注分析版（_annotated.png / _annotated.svg）')}</li>
          {tables.map((table, i) => (
            <li key={i}>{t.t('CSV · {0}', [t.message(table.title ?? '')])}</li>
          ))}
          <li>
            {t.t('工作簿 XLSX')}
            {t.t('：汇总各数据表与记录工作表')}
          </li>
        </ul>
        <button type="button" className="export-run" disabled={running || !result || blotStep} onClick={() => void run()}>
          {running ? t.t('正在导出…') : t.t('导出（{0}）', [t.t(purpose.label)])}
        </button>
        {receipt && <ExportReceipt receipt={receipt} />}
      </section>
    </div>
  );
}
