import { describe, expect, it } from 'vitest';
import { buildDictionary } from '../i18n/dictionary';
import { Translator, type Lang } from '../i18n/translate';
import { isImageFile, laneEdits, type ImageAnswer, type LaneSpec } from '../measured/lanes/laneSpec';
import { draggedRegion } from '../measured/lanes/regionDrag';
import { LaneStore } from './LaneStore';

const flush = () => new Promise((r) => setTimeout(r, 0));
const HASH = '0123456789abcdef'.repeat(4);
const AT = '2026-03-04T05:06:07.000Z';
const dictionary = buildDictionary({ modules: [], groups: [] });

const suggestion: LaneSpec = {
  source: HASH,
  polarity: 'auto',
  rois: [{ name: '条带 1', x: 0.04, y: 0.3, w: 0.92, h: 0.1 }],
  lanes: 6,
  laneWidth: 0.7,
  baseline: 'ends',
  labels: ['', '', '', '', '', ''],
  control: -1,
  reference: 0,
  log: [],
};
const imageAnswer = (refused?: string): ImageAnswer => ({
  sha256: HASH,
  name: 'blot.png',
  size: 1234,
  width: 640,
  height: 480,
  format: 'png',
  ...(refused ? { refused } : {}),
  suggestion,
});

interface Render {
  spec: LaneSpec;
  scale: number;
  resolve(answer: unknown): void;
  reject(error: Error): void;
}

function setup({ lang = 'zh' as Lang, load = async (): Promise<unknown> => imageAnswer() } = {}) {
  const renders: Render[] = [];
  const known: string[][] = [];
  const t = new Translator(lang, dictionary);
  const store = new LaneStore({
    engine: {
      loadImage: async (_name, _bytes, list) => {
        known.push([...list]);
        return load();
      },
      renderLanes: (spec, scale) => new Promise((resolve, reject) => renders.push({ spec: spec as LaneSpec, scale, resolve, reject })),
    },
    known: { list: () => ['img:0123456789abcdef'] },
    lang,
    text: (s, a) => t.t(s, a),
    devicePixelRatio: () => 1,
    now: () => new Date(AT),
  });
  return { store, renders, known, t: (s: string, a?: readonly unknown[]) => t.t(s, a) };
}

const answer = (spec: LaneSpec, checkCode = 'ABCD-1234') => ({
  width: 600,
  height: 400,
  scale: 1,
  rgba: new Uint8Array(4),
  spec,
  image: imageAnswer(),
  dark: true,
  tables: [],
  notes: [],
  checkCode,
});

async function imported(lang: Lang = 'zh') {
  const s = setup({ lang });
  await s.store.importImage('blot.png', new Uint8Array([1]));
  return s;
}

describe('importing an image', () => {
  it.each([
    ['zh', `导入图片「blot.png」（640 × 480），SHA-256 ${HASH}`],
    ['en', `Imported image "blot.png" (640 × 480), SHA-256 ${HASH}`],
  ] as const)('in %s takes the suggestion with one import entry and renders it at scale 1', async (lang, text) => {
    const { store, renders, known } = await imported(lang);
    expect(known).toEqual([['img:0123456789abcdef']]);
    expect(store.snapshot.spec).toEqual({ ...suggestion, log: [{ at: AT, text }] });
    expect(store.snapshot.image).toEqual({ sha256: HASH, name: 'blot.png', size: 1234, width: 640, height: 480, format: 'png' });
    expect(renders.map((r) => [r.spec, r.scale])).toEqual([[store.snapshot.spec, 1]]);
    expect(store.snapshot.busy).toBe(true);
    renders[0].resolve(answer(store.snapshot.spec!));
    await flush();
    expect(store.snapshot.result?.checkCode).toBe('ABCD-1234');
    expect(store.snapshot.result).not.toHaveProperty('rgba');
    expect(store.figure.snapshot.image?.width).toBe(600);
    expect(store.snapshot.busy).toBe(false);
  });

  it('a failure leaves the held image as it was, with the message', async () => {
    let fail = false;
    const { store, renders } = setup({
      load: async () => {
        if (fail) throw new Error('图片太小，没法定量');
        return imageAnswer();
      },
    });
    await store.importImage('blot.png', new Uint8Array([1]));
    renders[0].resolve(answer(store.snapshot.spec!));
    await flush();
    const before = store.snapshot;
    fail = true;
    expect(await store.importImage('tiny.png', new Uint8Array([1]))).toBe(false);
    expect(store.snapshot).toEqual({ ...before, error: '图片太小，没法定量', busy: false });
    expect(renders).toHaveLength(1);
  });

  it('holds a refused image without rendering it, and patches do not render it either', async () => {
    const { store, renders, t } = setup({ load: async () => imageAnswer('这张图是本工具导出的模拟图') });
    await store.importImage('sim.png', new Uint8Array([1]));
    expect(store.snapshot.image?.refused).toBe('这张图是本工具导出的模拟图');
    const edit = laneEdits.lanes(store.snapshot.spec!, 7, t);
    store.patch(edit.changes, edit.text);
    expect(renders).toEqual([]);
    expect(store.snapshot.busy).toBe(false);
  });
});

describe('patching the settings', () => {
  type Step = (spec: LaneSpec, t: (s: string, a?: readonly unknown[]) => string) => { changes: Partial<LaneSpec>; text: string };
  const lanes = (n: number): Step => (spec, t) => laneEdits.lanes(spec, n, t);
  const region = (i: number, y: number): Step => (spec, t) => laneEdits.region(spec, i, { ...spec.rois[i], y }, t);
  const add: Step = (spec, t) => laneEdits.addRegion(spec, t)!;

  it.each([
    ['a dragged lane count leaves one entry', 'zh', [lanes(7), lanes(8), lanes(9), lanes(10)], ['泳道数：10']],
    ['so in English', 'en', [lanes(7), lanes(10)], ['Number of lanes: 10']],
    ['region 1 then region 2 leave one entry each', 'zh', [add, region(0, 0.2), region(0, 0.25), region(1, 0.5)], [
      '添加区域 2',
      '区域 1：{"name":"条带 1","x":0.04,"y":0.25,"w":0.92,"h":0.1}',
      '区域 2：{"name":"条带 2","x":0.04,"y":0.5,"w":0.92,"h":0.1}',
    ]],
    ['a text without the separator is always appended', 'zh', [add, add], ['添加区域 2', '添加区域 3']],
    ['another setting starts a new entry', 'zh', [lanes(7), ((_spec, t) => laneEdits.laneWidth(50, t)) as Step, lanes(8)], ['泳道数：7', '测量宽度：50%', '泳道数：8']],
  ] as const)('%s', async (_name, lang, steps, texts) => {
    const { store, renders, t } = await imported(lang);
    for (const step of steps) {
      const edit = (step as Step)(store.snapshot.spec!, t);
      store.patch(edit.changes, edit.text);
    }
    const log = store.snapshot.spec!.log;
    expect(log[0].text).toMatch(lang === 'zh' ? /^导入图片/ : /^Imported image/);
    expect(log.slice(1).map((e) => e.text)).toEqual(texts);
    expect(renders[renders.length - 1].spec).toBe(store.snapshot.spec);
  });

  it('drops answers and errors of renders that a newer one replaced', async () => {
    const { store, renders, t } = await imported();
    const edit = laneEdits.lanes(store.snapshot.spec!, 8, t);
    store.patch(edit.changes, edit.text);
    renders[1].resolve(answer(renders[1].spec, 'NEW0-0001'));
    await flush();
    renders[0].resolve(answer(renders[0].spec, 'OLD0-0001'));
    await flush();
    expect(store.snapshot.result?.checkCode).toBe('NEW0-0001');
    const again = laneEdits.lanes(store.snapshot.spec!, 9, t);
    store.patch(again.changes, again.text);
    store.patch(edit.changes, edit.text);
    renders[2].reject(new Error('旧的错误'));
    await flush();
    expect(store.snapshot.error).toBeNull();
    renders[3].reject(new Error('图片不在内存里，请重新导入'));
    await flush();
    // the last good figure stays
    expect(store.snapshot).toMatchObject({ error: '图片不在内存里，请重新导入', busy: false });
    expect(store.snapshot.result?.checkCode).toBe('NEW0-0001');
  });

  it('close forgets the image and drops the render under way', async () => {
    const { store, renders } = await imported();
    store.close();
    renders[0].resolve(answer(renders[0].spec));
    await flush();
    expect(store.snapshot).toEqual({ image: null, spec: null, result: null, error: null, busy: false });
    expect(store.figure.snapshot.image).toBeNull();
    store.patch({ lanes: 3 }, '泳道数：3');
    expect(renders).toHaveLength(1);
  });
});

describe('lane view edits', () => {
  const t = (s: string, a?: readonly unknown[]) => new Translator('zh', dictionary).t(s, a);
  const withRegions = (n: number, control = -1): LaneSpec => ({
    ...suggestion,
    rois: Array.from({ length: n }, (_, i) => ({ name: `R${i + 1}`, x: 0.04, y: 0.1 * i, w: 0.92, h: 0.1 })),
    control,
  });

  it.each([
    [7, 10, 7],
    [7, 4, 3],
    [0, 1, 0],
  ])('reference %d with %d lanes becomes %d', (reference, lanes, expected) => {
    expect(laneEdits.lanes({ ...suggestion, reference }, lanes, t).changes).toEqual({ lanes, reference: expected });
  });

  it.each([
    // regions, control, deleted → control, remaining names
    [3, 2, 0, 1, ['R2', 'R3']],
    [3, 1, 1, -1, ['R1', 'R3']],
    [3, 0, 2, 0, ['R1', 'R2']],
    [2, -1, 0, -1, ['R2']],
  ])('with %d regions and control %d, deleting %d leaves control %d', (n, control, deleted, expected, names) => {
    const edit = laneEdits.deleteRegion(withRegions(n, control), deleted, t);
    expect(edit.changes.control).toBe(expected);
    expect(edit.changes.rois!.map((r) => r.name)).toEqual(names);
    expect(edit.text).toBe(`删除区域 ${deleted + 1}「R${deleted + 1}」`);
  });

  it.each([
    [0.1, 0.1, 0.22],
    [0.8, 0.12, 0.86],
    [0.5, 0.3, 0.68],
  ])('a region added under y %d, h %d lies at y %d', (y, h, expected) => {
    const spec = { ...suggestion, rois: [{ name: '条带 1', x: 0.1, y, w: 0.5, h }] };
    const edit = laneEdits.addRegion(spec, t)!;
    expect(edit.text).toBe('添加区域 2');
    const added = edit.changes.rois![1];
    expect(added).toMatchObject({ name: '条带 2', x: 0.1, w: 0.5, h });
    expect(added.y).toBeCloseTo(expected, 12);
  });

  it('adds no seventh region', () => {
    expect(laneEdits.addRegion(withRegions(6), t)).toBeNull();
  });

  it('splits typed labels at either comma and logs the text as typed', () => {
    expect(laneEdits.labels(' a ,b，,c', t)).toEqual({ changes: { labels: ['a', 'b', '', 'c'] }, text: '泳道标签： a ,b，,c' });
  });
});

describe('uploads', () => {
  it.each([
    ['blot.PNG', '', true],
    ['gel.jpeg', '', true],
    ['gel.Jpg', '', true],
    ['gel 1.tif', 'image/tiff', true],
    ['data.csv', 'text/csv', false],
    ['png.csv', '', false],
    ['table.xlsx', '', false],
  ])('%s (%j) goes to the lane quantification: %s', (name, type, image) => {
    expect(isImageFile(name, type)).toBe(image);
  });
});

describe('dragging a region', () => {
  const start = { name: '条带 1', x: 0.1, y: 0.2, w: 0.5, h: 0.1 };
  it.each([
    ['move', 0.05, 0.1, { x: 0.15, y: 0.3, w: 0.5, h: 0.1 }],
    ['move', 0.9, -0.5, { x: 0.5, y: 0, w: 0.5, h: 0.1 }],
    ['resize', 0.1, 0.05, { x: 0.1, y: 0.2, w: 0.6, h: 0.15 }],
    ['resize', -1, -1, { x: 0.1, y: 0.2, w: 0.02, h: 0.01 }],
    ['resize', 1, 1, { x: 0.1, y: 0.2, w: 0.9, h: 0.8 }],
  ] as const)('%s by (%d, %d) keeps the region inside the image', (mode, dx, dy, expected) => {
    expect(draggedRegion(start, mode, dx, dy)).toEqual({ name: '条带 1', ...expected });
  });
});
