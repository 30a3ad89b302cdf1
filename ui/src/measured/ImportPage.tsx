// The measured track before a table is loaded: choose a file, paste a table, or drop a file
// anywhere on the page; what each upload can become; import errors inline.
import { useEffect, useRef, useState } from 'react';
import { useApp } from '../app/AppContext';
import { InlineError } from '../app/InlineError';
import { TABLE_ACCEPT } from '../flows/measuredFlows';
import { useStore } from '../state/useStore';
import { IMAGE_ACCEPT, isImageFile } from './lanes/laneSpec';

// Tab-separated, as a table copied from a spreadsheet arrives.
export const PASTE_PLACEHOLDER = `对照	处理
12.1	15.3
11.4	16.0
12.8	14.7`;
export const PASTED_NAME = '粘贴的数据.txt';

const DESTINATIONS = [
  '实测分析：按你的设置分析原始数值，每一步处理都记在日志里，导出的图和表写明原件的哈希。',
  '蓝本模拟：只取分组、样本数、均值和离散度，在「教学模拟」里重新抽样出一份模拟数据，不带任何原始数值。',
  '稳健性报告：看结论是否依赖个别值、排除规则或检验方法，并估计每组还要补多少样本。',
];

interface Importers {
  measured: { importFile(name: string, bytes: Uint8Array): Promise<boolean> };
  lanes: { importImage(name: string, bytes: Uint8Array): Promise<boolean> };
}

/** Sends an uploaded file where it belongs: images to the lane quantification, the rest to the table import. */
async function importBrowserFile({ measured, lanes }: Importers, file: File) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (isImageFile(file.name, file.type)) await lanes.importImage(file.name, bytes);
  else await measured.importFile(file.name, bytes);
}

/** Opens the platform file chooser (tables by default) and imports the chosen file. */
export function useFileChooser(accept = TABLE_ACCEPT) {
  const { measured, lanes } = useApp();
  const input = useRef<HTMLInputElement>(null);
  const element = (
    <input
      ref={input}
      type="file"
      accept={accept}
      hidden
      onChange={(e) => {
        const file = e.target.files?.[0];
        e.target.value = '';
        if (file) void importBrowserFile({ measured, lanes }, file);
      }}
    />
  );
  return { element, open: () => input.current?.click() };
}

export function ImportPage() {
  const { measured, lanes, translator: t } = useApp();
  const { error, busy } = useStore(measured);
  const imageError = useStore(lanes, (s) => s.error);
  const imageBusy = useStore(lanes, (s) => s.busy);
  const [text, setText] = useState('');
  const chooser = useFileChooser();
  const imageChooser = useFileChooser(IMAGE_ACCEPT);

  // A file dropped anywhere on the page is imported (only the first of several).
  useEffect(() => {
    const over = (e: DragEvent) => {
      if (e.dataTransfer?.types.includes('Files')) e.preventDefault();
    };
    const drop = (e: DragEvent) => {
      const file = e.dataTransfer?.files[0];
      if (!file) return;
      e.preventDefault();
      void importBrowserFile({ measured, lanes }, file);
    };
    window.addEventListener('dragover', over);
    window.addEventListener('drop', drop);
    return () => {
      window.removeEventListener('dragover', over);
      window.removeEventListener('drop', drop);
    };
  }, [measured, lanes]);

  const paste = () => void measured.importFile(t.t(PASTED_NAME), new TextEncoder().encode(text));

  return (
    <div className="import-page">
      <h2>{t.t('实测分析')}</h2>
      <p className="lead">{t.t('导入自己的数据表，做质控、统计和出图。原件只读保存并记下哈希；所有处理都留记录；数值不能改，录错了就改原文件后重新导入。')}</p>
      <div className="import-cards">
        <section className="card">
          <h3>{t.t('导入文件')}</h3>
          <p>{t.t('CSV、TSV 或 XLSX。一列一组的宽表，或一行一个观测的长表，都能认。也可以把文件拖到这里。')}</p>
          <button type="button" disabled={busy} onClick={chooser.open}>
            {t.t('选择文件')}
          </button>
          {chooser.element}
        </section>
        <section className="card">
          <h3>{t.t('或者粘贴')}</h3>
          <textarea rows={7} aria-label={t.t('或者粘贴')} placeholder={t.t(PASTE_PLACEHOLDER)} value={text} onChange={(e) => setText(e.target.value)} />
          <button type="button" disabled={busy || text.trim() === ''} onClick={paste}>
            {t.t('导入粘贴的内容')}
          </button>
        </section>
        <section className="card">
          <h3>{t.t('或者导入一张印迹 / 胶图做条带定量')}</h3>
          <p>{t.t('框出每一行条带，按泳道读出灰度积分，再和参照泳道、内参比较。原图只读，不做任何修改。')}</p>
          <button type="button" disabled={imageBusy} onClick={imageChooser.open}>
            {t.t('选择图片')}
          </button>
          {imageChooser.element}
        </section>
        <section className="card">
          <h3>{t.t('上传的数据有三条去向')}</h3>
          <ul className="destinations">
            {DESTINATIONS.map((d) => (
              <li key={d}>{t.t(d)}</li>
            ))}
          </ul>
        </section>
      </div>
      <InlineError error={error} />
      <InlineError error={imageError} />
    </div>
  );
}
