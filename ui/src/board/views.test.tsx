// The board's slot list rendered to markup in both languages: letters, badges, lines, notes and
// which buttons each kind of slot offers.
import { renderToStaticMarkup } from 'react-dom/server';
import { beforeAll, describe, expect, it } from 'vitest';
import { AppProvider, type AppServices } from '../app/AppContext';
import { catalogueOf, type Catalogue } from '../catalogue/catalogue';
import { loadTestCore } from '../core/testCore';
import type { CoreModule } from '../core/types';
import { buildDictionary } from '../i18n/dictionary';
import { Translator, type Dictionary, type Lang } from '../i18n/translate';
import { DEFAULT_TAG, type FigureSpec } from '../spec/figureSpec';
import { BoardStore } from '../state/BoardStore';
import { LaneStore } from '../state/LaneStore';
import { MeasuredStore } from '../state/MeasuredStore';
import { SlotList } from './SlotList';
import type { BoardPlan, RenderedSlot } from './types';

const flush = () => new Promise((r) => setTimeout(r, 0));
const never = () => new Promise<never>(() => {});
const HASH = 'b'.repeat(64);
const HINT = '目标基因在各组的 mRNA 水平';
const FAILED = '这项功能尚未实现：p-render';
// The stats module's name as the catalogue gives it, standing in for {stats} below.
const STATS = { zh: '', en: '' };

let core: CoreModule;
let catalogue: Catalogue;
let dictionary: Dictionary;
beforeAll(async () => {
  core = await loadTestCore();
  catalogue = catalogueOf(core);
  dictionary = buildDictionary(catalogue.data);
  STATS.zh = catalogue.meta('stats').name;
  STATS.en = catalogue.meta('stats').nameEn;
});

const spec = (seedCode: string): FigureSpec => ({ moduleId: 'stats', seedCode, params: {}, style: {}, purpose: 'layout', tag: { ...DEFAULT_TAG } });
const plan: BoardPlan = {
  name: '图版',
  template: '',
  columns: 2,
  purpose: 'layout',
  lang: 'zh',
  tag: { ...DEFAULT_TAG },
  slots: [
    { id: 's1', title: '表达', hint: HINT, span: 1, content: { kind: 'sim', spec: spec('ST-2026-0001') } },
    { id: 's2', title: '体重', hint: '', span: 2, content: { kind: 'measured', spec: {}, name: '体重.csv' }, placeholder: spec('ST-2026-0002') },
    { id: 's3', title: '留白', hint: '', span: 1, content: { kind: 'empty' } },
    { id: 's4', title: '坏图', hint: '', span: 1, content: { kind: 'sim', spec: spec('ST-2026-0004') } },
  ],
  conditions: { groups: ['对照', '处理'], effect: [1, 1] },
};
const rendered: RenderedSlot[] = [
  { id: 's1', label: 'A', holds: 'simulated', line: '', notes: ['样本量偏小'] },
  { id: 's2', label: 'B', holds: 'measured', line: '', notes: [] },
  { id: 's3', label: '', holds: 'empty', line: '空图位', notes: [] },
  { id: 's4', label: '', holds: 'error', line: FAILED, notes: [] },
];

async function list(lang: Lang, { answered = true, image = false } = {}) {
  const translator = new Translator(lang, dictionary);
  const board = new BoardStore({
    engine: {
      renderBoard: async (_plan, scale) => (answered ? { width: 10, height: 10, scale, rgba: new Uint8Array(4), slots: rendered, simulated: ['A'], checkCode: 'X', ready: true, warnings: [] } : null),
      exportBoard: never,
    },
    core,
    module: () => null,
    lang,
    devicePixelRatio: () => 1,
  });
  board.adopt(plan);
  const lanes = new LaneStore({
    engine: { loadImage: async () => ({ sha256: HASH, name: 'blot.png', size: 1, width: 4, height: 4, format: 'png', suggestion: { source: HASH, rois: [], log: [] } }), renderLanes: never },
    known: { list: () => [] },
    lang,
    text: (text) => text,
  });
  if (image) await lanes.importImage('blot.png', new Uint8Array([1]));
  const measured = new MeasuredStore({
    engine: { loadMeasured: never, renderMeasured: never, robustness: never, blueprint: never },
    core: {} as never,
    statsSeedPrefix: 'ST',
    known: { list: () => [] },
  });
  await flush();
  const services = { board, lanes, measured, translator, catalogue } as unknown as AppServices;
  const html = renderToStaticMarkup(
    <AppProvider value={services}>
      <SlotList />
    </AppProvider>,
  );
  const decoded = html.replace(/&#x27;/g, "'").replace(/&quot;/g, '"').replace(/&amp;/g, '&');
  // one entry per row: its text with tags reduced to separators, and its buttons' opening tags
  return [...decoded.matchAll(/<li class="slot-row[^"]*" data-slot="([^"]+)">([\s\S]*?)<\/div><\/div><\/li>/g)].map((m) => ({
    id: m[1],
    text: m[2].replace(/<[^>]+>/g, '|').replace(/\|+/g, '|'),
    title: /value="([^"]*)"/.exec(m[2])?.[1],
    buttons: Object.fromEntries([...m[2].matchAll(/<button([^>]*)>([^<]*)<\/button>/g)].map((b) => [b[2], b[1]])),
  }));
}

describe('slot list', () => {
  it.each([
    [
      'zh',
      [
        ['s1', ['|A|', '|模拟占位|', `|{stats}\u3000${HINT}|`, '|样本量偏小|'], ['编辑', '换成实测', '宽 1', '↑', '↓', '删除']],
        ['s2', ['|B|', '|实测数据|', '|原件 体重.csv|'], ['换回占位', '宽 2', '↑', '↓', '删除']],
        ['s3', ['|—|', '|空|', '|空图位|'], ['换成实测', '宽 1', '↑', '↓', '删除']],
        ['s4', ['|—|', '|画不出来|', `|${FAILED}|`], ['编辑', '换成实测', '宽 1', '↑', '↓', '删除']],
      ],
    ],
    [
      'en',
      [
        ['s1', ['|A|', '|Simulated placeholder|', `|{stats}\u3000${HINT}|`], ['Edit', 'Replace with measured', 'Width 1', '↑', '↓', 'Delete']],
        ['s2', ['|Measured data|', '|Source 体重.csv|'], ['Back to placeholder', 'Width 2', '↑', '↓', 'Delete']],
        ['s3', ['|Empty|', '|Empty slot|'], ['Replace with measured', 'Width 1', '↑', '↓', 'Delete']],
        ['s4', ['|Cannot be drawn|', '|This feature is not implemented yet: p-render|'], ['Edit', 'Replace with measured', 'Width 1', '↑', '↓', 'Delete']],
      ],
    ],
  ] as const)('in %s shows each slot as it was drawn', async (lang, rows) => {
    const shown = await list(lang);
    expect(shown.map((r) => r.id)).toEqual(rows.map((r) => r[0]));
    for (const [i, [, texts, buttons]] of rows.entries()) {
      for (const text of texts) expect(shown[i].text).toContain(text.replace('{stats}', STATS[lang]));
      expect(Object.keys(shown[i].buttons)).toEqual(buttons);
    }
    expect(shown[0].title).toBe('表达');
    expect(shown[0].buttons['↑']).toContain('disabled');
    expect(shown[3].buttons['↓']).toContain('disabled');
  });

  it('shows no letters before the first render', async () => {
    const shown = await list('zh', { answered: false });
    expect(shown.map((r) => r.text.split('|')[1])).toEqual(['—', '—', '—', '—']);
    expect(shown.map((r) => /\|(模拟占位|实测数据|空)\|/.exec(r.text)?.[1])).toEqual(['模拟占位', '实测数据', '空', '模拟占位']);
  });

  it('offers the measured analysis only when there is one', async () => {
    const without = (await list('zh'))[0].buttons['换成实测'];
    expect(without).toContain('disabled');
    expect(without).toContain('title="先在「实测分析」里导入并设好自己的数据"');
    const offered = (await list('zh', { image: true }))[0].buttons['换成实测'];
    expect(offered).not.toContain('disabled');
    expect(offered).toContain('title="换成「blot.png」的分析"');
  });
});
