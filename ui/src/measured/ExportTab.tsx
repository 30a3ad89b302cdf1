// The measured export tab: the figure, scale and resolution (held here, not saved), what the
// bundle holds, and the receipt of the last export with the caption proposal.
import { useState } from 'react';
import { useApp } from '../app/AppContext';
import { InlineError } from '../app/InlineError';
import { ExportReceipt } from '../export/ExportReceipt';
import { exportMeasuredAnalysis, type MeasuredExportOptions, type MeasuredReceipt } from '../flows/measuredFlows';
import { useStore } from '../state/useStore';
import { MeasuredCanvas } from './DataTab';
import { ExportChoices } from './ExportChoices';

const BUNDLE = [
  { name: 'PNG 图', about: '按所选倍率和分辨率画出的图；文件里记着原件名、原件 SHA-256、执行的处理步数、排除的值数和校验码。' },
  { name: '工作簿 XLSX', about: '每张结果表一个工作表，另有稳健性报告、操作日志、原始工作表的原样拷贝和说明。' },
  { name: '图注草稿', about: '按数据、处理和检验写好的图注文字，改好了就能用。' },
  { name: '清单 JSON', about: '原件哈希、列映射、变量、设计、每一步处理及其结果、操作日志，以及每个导出文件的哈希。' },
];

export function MeasuredExportTab() {
  const app = useApp();
  const { measured, core, translator: t } = app;
  const { spec, result } = useStore(measured);
  const [options, setOptions] = useState<MeasuredExportOptions>({ scale: 2, dpi: 300 });
  const [running, setRunning] = useState(false);
  const [receipt, setReceipt] = useState<MeasuredReceipt | null>(null);
  const [error, setError] = useState<string | null>(null);

  const run = async () => {
    if (!spec || !result) return;
    setRunning(true);
    setError(null);
    try {
      const done = await exportMeasuredAnalysis(
        { client: app.client, files: app.files, records: app.exportRecords, sha256Hex: (bytes) => core.sha256Hex(bytes) },
        spec,
        result.checkCode,
        options,
      );
      if (done.receipt) setReceipt(done.receipt);
      setError(done.error);
    } finally {
      setRunning(false);
    }
  };

  return (
    <div className="export-tab measured-export">
      <section className="export-left">
        <MeasuredCanvas className="export-preview" />
      </section>
      <section className="export-right">
        <h2>{t.t('导出')}</h2>
        <ExportChoices options={options} onChange={setOptions} />
        <h3>{t.t('将写出的文件')}</h3>
        <dl className="export-files">
          {BUNDLE.map((entry) => (
            <div key={entry.name}>
              <dt>{t.t(entry.name)}</dt>
              <dd>{t.t(entry.about)}</dd>
            </div>
          ))}
        </dl>
        <button type="button" className="export-run" disabled={running || !result?.ready} onClick={() => void run()}>
          {running ? t.t('正在导出…') : t.t('导出')}
        </button>
        <InlineError error={error} />
        {receipt && (
          <ExportReceipt receipt={receipt}>
            <h4>{t.t('图注草稿')}</h4>
            <p className="legend">{receipt.legend}</p>
          </ExportReceipt>
        )}
      </section>
    </div>
  );
}
