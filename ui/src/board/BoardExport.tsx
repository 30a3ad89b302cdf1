// The board's export: scale and resolution (held here, not saved), what will be written, the
// run, and the line saying how many files went where.
import { useState } from 'react';
import { useApp } from '../app/AppContext';
import { InlineError } from '../app/InlineError';
import { exportBoardBundle, type BoardWritten } from '../flows/boardFlows';
import { ExportChoices } from '../measured/ExportChoices';
import { useStore } from '../state/useStore';
import type { BoardExportOptions } from './types';

export function BoardExport() {
  const app = useApp();
  const { board, core, translator: t } = app;
  const result = useStore(board, (s) => s.result);
  const [options, setOptions] = useState<BoardExportOptions>({ scale: 2, dpi: 300 });
  const [running, setRunning] = useState(false);
  const [written, setWritten] = useState<BoardWritten | null>(null);
  const [error, setError] = useState<string | null>(null);
  const simulated = (result?.simulated.length ?? 0) > 0;

  const run = async () => {
    setRunning(true);
    setError(null);
    try {
      const done = await exportBoardBundle(
        {
          exportBoard: (o) => board.exportBoard(o),
          files: app.files,
          known: app.known,
          records: app.exportRecords,
          sha256Hex: (bytes) => core.sha256Hex(bytes),
        },
        options,
        result?.checkCode ?? '',
      );
      if (done.written) setWritten(done.written);
      setError(done.error);
    } finally {
      setRunning(false);
    }
  };

  return (
    <section className="side-section board-export">
      <h3>{t.t('导出')}</h3>
      <div className="export-choices">
        <ExportChoices options={options} onChange={setOptions} />
      </div>
      <p className="field-help">
        {[t.t('写出整张图版的 PNG 和 SVG、面板清单和导出清单。'), ...(simulated ? [t.t('含模拟面板，文件名以 SIM_ 开头。')] : [])].join(t.lang === 'en' ? ' ' : '')}
      </p>
      <button type="button" className="export-run" disabled={running || result?.ready !== true} onClick={() => void run()}>
        {running ? t.t('正在导出…') : t.t('导出图版')}
      </button>
      <InlineError error={error} />
      {written && (
        <p className="written" role="status">
          {[t.t('已写出'), written.count, t.t('个文件到'), t.message(written.location)].join(' ')}
        </p>
      )}
    </section>
  );
}
