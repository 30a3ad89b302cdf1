// The measured track before a table is loaded: choose a file, paste a table, or drop a file
// anywhere on the page; what each upload can become; import errors inline.
import { useEffect, useRef, useState } from 'react';
import { useApp } from '../app/AppContext';
import { InlineError } from '../app/InlineError';
import { TABLE_ACCEPT } from '../flows/measuredFlows';
import { useStore } from '../state/useStore';

// Tab-separated, as a table copied from a spreadsheet arrives.
export const PASTE_PLACEHOLDER = `对照	处理
12.1	15.3
11.4	16.0
12.8	14.7`;
export const PASTED_NAME = '粘贴的数据.txt';
/** The image quantification has no view yet: images offered here say so. */
const IMAGES_LATER = '图像条带定量将在后续版本中提供。';

const DESTINATIONS = [
  '实测分析：按你的设置分析原始数值，每一步处理都记在日志里，导出的图和表写明原件的哈希。',
  '蓝本模拟：只取分组、样本数、均值和离散度，在「教学模拟」里重新抽样出一份模拟数据，不带任何原始数值。',
  '稳健性报告：看结论是否依赖个别值、排除规则或检验方法，并估计每组还要补多少样本。',
];

/** Opens the platform file chooser for tables and imports the chosen file. */
export function useTableChooser() {
  const { measured } = useApp();
  const input = useRef<HTMLInputElement>(null);
  const element = (
    <input
      ref={input}
      type="file"
      accept={TABLE_ACCEPT}
      hidden
      onChange={(e) => {
        const file = e.target.files?.[0];
        e.target.value = '';
        if (file) void importBrowserFile(measured, file);
      }}
    />
  );
  return { element, open: () => input.current?.click() };
}

async function importBrowserFile(measured: { importFile(name: string, bytes: Uint8Array): Promise<boolean> }, file: File) {
  await measured.importFile(file.name, new Uint8Array(await file.arrayBuffer()));
}

export function ImportPage() {
  const { measured, translator: t } = useApp();
  const { error, busy } = useStore(measured);
  const [text, setText] = useState('');
  const chooser = useTableChooser();

  // A file dropped anywhere on the page is imported (only the first of several).
  useEffect(() => {
    const over = (e: DragEvent) => {
      if (e.dataTransfer?.types.includes('Files')) e.preventDefault();
    };
    const drop = (e: DragEvent) => {
      const file = e.dataTransfer?.files[0];
      if (!file) return;
      e.preventDefault();
      // Images belong to the image quantification, which has no view yet: every file is read as a table.
      void importBrowserFile(measured, file);
    };
    window.addEventListener('dragover', over);
    window.addEventListener('drop', drop);
    return () => {
      window.removeEventListener('dragover', over);
      window.removeEventListener('drop', drop);
    };
  }, [measured]);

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
          <button type="button" disabled title={t.t(IMAGES_LATER)}>
            {t.t('选择图片')}
          </button>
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
    </div>
  );
}
