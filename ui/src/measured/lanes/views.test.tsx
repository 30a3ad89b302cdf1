// The lane settings panel rendered to markup in both languages, before and after the first result.
import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import { AppProvider, type AppServices } from '../../app/AppContext';
import { buildDictionary } from '../../i18n/dictionary';
import { Translator, type Lang } from '../../i18n/translate';
import { LaneStore } from '../../state/LaneStore';
import { LaneSettingsPanel } from './LaneSettingsPanel';
import type { LaneSpec } from './laneSpec';

const HASH = '0123456789abcdef'.repeat(4);
const dictionary = buildDictionary({ modules: [], groups: [] });
const flush = () => new Promise((r) => setTimeout(r, 0));

const suggestion: LaneSpec = {
  source: HASH,
  polarity: 'auto',
  rois: [{ name: 'GAPDH', x: 0.04, y: 0.3, w: 0.92, h: 0.1 }],
  lanes: 3,
  laneWidth: 0.7,
  baseline: 'ends',
  labels: ['WT', '', ''],
  control: -1,
  reference: 0,
  log: [],
};

async function panel(lang: Lang, answered: boolean) {
  const translator = new Translator(lang, dictionary);
  const lanes = new LaneStore({
    engine: {
      loadImage: async () => ({ sha256: HASH, name: 'gel.png', size: 10, width: 640, height: 480, format: 'png', suggestion }),
      renderLanes: async (spec) =>
        answered ? { width: 600, height: 400, scale: 1, rgba: new Uint8Array(4), spec, dark: true, tables: [], notes: [], checkCode: 'ABCD-1234' } : null,
    },
    known: { list: () => [] },
    lang,
    text: (text, args) => translator.t(text, args),
    devicePixelRatio: () => 1,
  });
  await lanes.importImage('gel.png', new Uint8Array([1]));
  await flush();
  const services = { lanes, translator } as unknown as AppServices;
  const html = renderToStaticMarkup(
    <AppProvider value={services}>
      <LaneSettingsPanel />
    </AppProvider>,
  );
  return html.replace(/&#x27;/g, "'").replace(/&quot;/g, '"').replace(/&amp;/g, '&');
}

/** The opening tag of the button with this text. */
const button = (html: string, text: string) => {
  const m = new RegExp(`<button[^>]*>${text.replace(/[()]/g, '\\$&')}</button>`).exec(html);
  if (!m) throw new Error(`no button ${text}`);
  return m[0];
};

describe('lane settings panel', () => {
  it.each([
    [
      'zh',
      [
        '泳道定量设置',
        `SHA-256 ${HASH.slice(0, 24)}…\u3000640 × 480`,
        '图片只读。按 8 位灰度读取：用采集软件导出的原图，不要用截图或调过对比度的图。',
        '<span class="section-label">浅底深带</span>',
        '区域按泳道数等分。泳道不等宽或歪斜的图，这个方法不适用。',
        '<output>70%</output>',
        '两端连线',
        '第 1 道 · WT',
        '不用内参校正',
        '区域 1 · GAPDH',
        '<output>4.0%</output>',
        '写出 PNG、SVG、XLSX（定量表、各泳道剖面、设置与日志）和清单。图上带原图文件名和哈希，不带模拟标识。',
      ],
      ['删除这个区域', '再加一排条带（如内参）', '导出'],
    ],
    [
      'en',
      [
        'Lane quantification settings',
        'The image is read-only. It is read as 8-bit grayscale',
        '<span class="section-label">Dark bands on light</span>',
        'Lane count',
        'Line between ends',
        'Lane 1 · WT',
        'No loading-control correction',
        'Lane labels (separated by commas)',
        'Region 1 · GAPDH',
        'Left edge',
        "The figure carries the original image's file name and hash, and no simulation marking.",
      ],
      ['Delete this region', 'Add another row of bands (e.g. a loading control)', 'Export'],
    ],
  ] as const)('in %s shows its texts', async (lang, texts, [remove, add, exportRun]) => {
    const html = await panel(lang, true);
    for (const text of texts) expect(html).toContain(text);
    expect(button(html, remove)).toContain('disabled');
    expect(button(html, add)).not.toContain('disabled');
    expect(button(html, exportRun)).not.toContain('disabled');
  });

  it('offers no export and names no polarity before the first result', async () => {
    const html = await panel('zh', false);
    expect(button(html, '导出')).toContain('disabled');
    expect(html).not.toContain('<span class="section-label">浅底深带</span>');
  });
});
