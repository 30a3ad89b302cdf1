// The verification page: choose or drop exported files, and read what each one is and whether
// it is intact. Everything is checked by the engine on this computer.
import { useEffect, useRef, useState } from 'react';
import { useApp } from '../app/AppContext';
import { InlineError } from '../app/InlineError';
import { errorText } from '../flows/errorText';
import {
  KIND_LABELS,
  ORIGIN_LABELS,
  VERDICT_MARKS,
  verifyFiles,
  type ChosenFile,
  type VerifyLine,
  type VerifyReport,
} from '../flows/verifyFlow';

const asChosen = (list: FileList | null): ChosenFile[] =>
  Array.from(list ?? [], (file) => ({ name: file.name, bytes: async () => new Uint8Array(await file.arrayBuffer()) }));

function Lines({ lines }: { lines: readonly VerifyLine[] }) {
  const { translator: t } = useApp();
  return (
    <ul className="verify-lines">
      {lines.map((line, i) => (
        <li key={i} className={'verdict ' + line.verdict} data-verdict={line.verdict}>
          <span className="mark">{VERDICT_MARKS[line.verdict] ?? '·'}</span> {t.message(line.text)}
        </li>
      ))}
    </ul>
  );
}

export function VerifyTab() {
  const { client, core, known, translator: t } = useApp();
  const [busy, setBusy] = useState(false);
  const [report, setReport] = useState<VerifyReport | null>(null);
  const [error, setError] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);

  const check = async (chosen: ChosenFile[]) => {
    if (chosen.length === 0 || busy) return;
    setBusy(true);
    setError(null);
    try {
      setReport(await verifyFiles({ client, known }, chosen));
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  // Files may be dropped anywhere on the page while this tab is shown.
  const checkRef = useRef(check);
  checkRef.current = check;
  useEffect(() => {
    const over = (e: DragEvent) => e.preventDefault();
    const drop = (e: DragEvent) => {
      e.preventDefault();
      void checkRef.current(asChosen(e.dataTransfer?.files ?? null));
    };
    window.addEventListener('dragover', over);
    window.addEventListener('drop', drop);
    return () => {
      window.removeEventListener('dragover', over);
      window.removeEventListener('drop', drop);
    };
  }, []);

  return (
    <div className="verify-tab">
      <h2>{t.t('校验')}</h2>
      <p>
        {t.t(
          '可以核对导出的图（PNG、SVG）、表格、仪器原始文件（如 .mzML、.ab1、.fcs、.rdml、.atf、.ome.tif、.nii）和导出清单（.manifest.json）。本软件导出的模拟文件都写有哨兵设备序列号 {0}。所有核对都在这台电脑上完成，文件不会被发送到任何地方。',
          [core.sentinelSerial()],
        )}
      </p>
      <section className="card">
        <h3>{t.t('选择文件')}</h3>
        <p>{t.t('可以一次选择多个文件；同一次导出的文件和它的清单要一起给出，才能逐个核对哈希。也可以把文件拖到页面上。')}</p>
        <input
          ref={input}
          type="file"
          multiple
          hidden
          aria-label={t.t('选择文件')}
          onChange={(e) => {
            void check(asChosen(e.target.files));
            e.target.value = '';
          }}
        />
        <button type="button" className="verify-choose" disabled={busy} onClick={() => input.current?.click()}>
          {busy ? t.t('正在核对…') : t.t('选择文件')}
        </button>
      </section>
      <InlineError error={error} />
      {report && (
        <>
          <section className="card verify-summary">
            <h3>{t.t('结论')}</h3>
            <Lines lines={report.summary} />
          </section>
          {report.files.map((file, i) => (
            <section className="card verify-file" key={i} data-kind={file.kind} data-origin={file.origin}>
              <h4>{file.name}</h4>
              <span className="badge">{t.t('{0} · {1}', [t.t(KIND_LABELS[file.kind] ?? '其他'), t.t(ORIGIN_LABELS[file.origin] ?? '来源不明')])}</span>
              <p className="sha">
                SHA-256 <code>{file.sha256}</code>
              </p>
              <Lines lines={file.lines} />
            </section>
          ))}
        </>
      )}
      <section className="card">
        <h3>{t.t('能核对什么，不能核对什么')}</h3>
        <ul>
          <li>{t.t('能：文件自己写的来源（模拟还是实测、种子、校验码）；校验码与这些记录是否相符；文件与清单里的哈希是否一致。')}</li>
          <li>{t.t('能：一张去掉了记录的图，是否和本机导出过的模拟图是同一张（按图像指纹）。')}</li>
          <li>{t.t('不能：证明一张没有任何记录、也不是本机导出的图不是模拟图。')}</li>
        </ul>
      </section>
    </div>
  );
}
