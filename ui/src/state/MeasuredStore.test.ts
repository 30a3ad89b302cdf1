import { beforeAll, describe, expect, it } from 'vitest';
import { loadTestCore } from '../core/testCore';
import type { CoreModule } from '../core/types';
import type { MeasuredFile, MeasuredResult, MeasuredSpec } from '../measured/measuredSpec';
import { BLUEPRINT_SEED_COUNT, MeasuredStore, NO_REASON, type MeasuredEngine } from './MeasuredStore';

let core: CoreModule;
beforeAll(async () => {
  core = await loadTestCore();
});

const flush = () => new Promise((r) => setTimeout(r, 0));

interface Pending<T> {
  args: unknown[];
  settle(answer: T | Error): void;
}

/** An engine whose answers the test gives, one request at a time. */
class FakeEngine implements MeasuredEngine {
  loads: Pending<MeasuredFile>[] = [];
  renders: (Pending<unknown> & { spec: MeasuredSpec; scale: number })[] = [];
  robustnessCalls: Pending<unknown>[] = [];
  blueprints: Pending<{ spec: unknown; notes: string[] }>[] = [];

  private pending<T>(list: Pending<T>[], args: unknown[], extra: object = {}): Promise<T> {
    return new Promise<T>((resolve, reject) => {
      list.push({ args, settle: (a) => (a instanceof Error ? reject(a) : resolve(a)), ...extra });
    });
  }
  loadMeasured(...args: unknown[]) {
    return this.pending(this.loads, args);
  }
  renderMeasured(spec: unknown, scale: number) {
    return this.pending(this.renders as Pending<unknown>[], [spec, scale], { spec, scale });
  }
  robustness(...args: unknown[]) {
    return this.pending(this.robustnessCalls, args);
  }
  blueprint(...args: unknown[]) {
    return this.pending(this.blueprints, args);
  }
}

const file = (name: string, hex: string, refused?: string): MeasuredFile => ({
  sha256: hex.repeat(64),
  name,
  size: 120,
  kind: 'csv',
  sheets: ['数据'],
  ...(refused ? { refused } : {}),
});

/** A render answer of natural size 800 × 600 at the given scale. */
const answer = (spec: MeasuredSpec, scale: number, extra: Partial<MeasuredResult> = {}) => ({
  width: Math.round(800 * scale),
  height: Math.round(600 * scale),
  scale,
  rgba: new Uint8Array(4),
  spec,
  checkCode: 'ABCD-1234',
  groups: ['对照', '处理'],
  ...extra,
});

function setup(dpr = 1) {
  const engine = new FakeEngine();
  let minute = 0;
  let closedImages = 0;
  const store = new MeasuredStore({
    engine,
    core,
    statsSeedPrefix: 'ST',
    known: { list: () => ['f'.repeat(64)] },
    closeImage: () => closedImages++,
    devicePixelRatio: () => dpr,
    now: () => new Date(Date.UTC(2026, 0, 2, 3, minute++, 0)),
  });
  return { engine, store, closedImages: () => closedImages };
}

/** A store with a loaded table, its first render answered. */
async function loaded(dpr = 1) {
  const s = setup(dpr);
  const importing = s.store.importFile('体重.csv', new Uint8Array([1]));
  s.engine.loads[0].settle(file('体重.csv', 'a'));
  await importing;
  s.engine.renders[0].settle(answer(s.engine.renders[0].spec, 1));
  await flush();
  return s;
}

const lastLog = (store: MeasuredStore) => store.snapshot.spec!.log.at(-1)!.text;

describe('importing a table', () => {
  it('loads with the known fingerprints, starts fresh settings and renders at scale 1', async () => {
    const { engine, store, closedImages } = setup();
    const importing = store.importFile('体重.csv', new Uint8Array([1, 2]));
    expect(store.snapshot.busy).toBe(true);
    expect(engine.loads[0].args).toEqual(['体重.csv', new Uint8Array([1, 2]), ['f'.repeat(64)]]);
    engine.loads[0].settle(file('体重.csv', 'a'));
    expect(await importing).toBe(true);
    const s = store.snapshot;
    expect(s.file?.name).toBe('体重.csv');
    expect(s.projectName).toBe('体重');
    expect(s.tab).toBe('data');
    expect(s.spec).toEqual({
      source: 'a'.repeat(64),
      mapping: { sheet: 0, layout: 'auto', groupColumn: -1, valueColumn: -1, idColumn: -1, unitColumn: -1, denominatorColumn: -1 },
      variable: { name: '', unit: '', type: 'auto', lower: 0, upper: 100 },
      steps: [],
      design: { reference: '', paired: false },
      style: {},
      log: [{ at: '2026-01-02T03:00:00.000Z', text: `导入「体重.csv」，SHA-256 ${'a'.repeat(64)}` }],
    });
    expect(closedImages()).toBe(1);
    expect(engine.renders.map((r) => [r.spec, r.scale])).toEqual([[s.spec, 1]]);
  });

  it('a re-import names both files with 12-digit hash prefixes and drops the steps', async () => {
    const { engine, store } = await loaded();
    store.addStep({ kind: 'transform', fn: 'log10' });
    store.setTab('results');
    const importing = store.importFile('体重-改.csv', new Uint8Array([2]));
    engine.loads[1].settle(file('体重-改.csv', 'b'));
    await importing;
    const s = store.snapshot;
    expect(s.spec?.steps).toEqual([]);
    expect(s.spec?.log.map((e) => e.text)).toEqual([
      '重新导入：原件由「体重.csv」（aaaaaaaaaaaa）换为「体重-改.csv」（bbbbbbbbbbbb）；之前的处理步骤已清空',
    ]);
    expect(s).toMatchObject({ tab: 'data', projectName: '体重-改', result: null });
  });

  it('a failed load keeps the loaded table and shows the message', async () => {
    const { engine, store } = await loaded();
    const before = store.snapshot.spec;
    const importing = store.importFile('x.xls', new Uint8Array([3]));
    engine.loads[1].settle(new Error('旧版 .xls 格式读不了，请另存为 .xlsx 或 .csv'));
    expect(await importing).toBe(false);
    expect(store.snapshot).toMatchObject({ error: '旧版 .xls 格式读不了，请另存为 .xlsx 或 .csv', busy: false, spec: before });
  });

  it('a refused table is held with its settings but never rendered', async () => {
    const { engine, store } = setup();
    const importing = store.importFile('SIM_plot.csv', new Uint8Array([1]));
    engine.loads[0].settle(file('SIM_plot.csv', 'c', '这份表是本工具导出的模拟数据（文件名以 SIM_ 开头（SIM_plot.csv）），不能当作实测数据来分析。它可以用作「蓝本模拟」的输入。'));
    await importing;
    expect(store.usable).toBe(false);
    expect(store.snapshot.spec?.source).toBe('c'.repeat(64));
    store.setStyle('chart', 'box');
    expect(engine.renders).toEqual([]);
  });
});

describe('settings changes', () => {
  it('a layout change sets every column choice back to automatic; going there and back is one entry', async () => {
    const { store } = await loaded();
    store.setMapping({ layout: 'long', groupColumn: 2, valueColumn: 3, idColumn: 1, unitColumn: 4, denominatorColumn: 5 });
    store.setMapping({ valueColumn: 6 });
    expect(store.snapshot.spec?.mapping).toMatchObject({ groupColumn: 2, valueColumn: 6, idColumn: 1 });
    store.setMapping({ layout: 'wide' });
    store.setMapping({ layout: 'long' });
    expect(store.snapshot.spec?.mapping).toEqual({ sheet: 0, layout: 'long', groupColumn: -1, valueColumn: -1, idColumn: -1, unitColumn: -1, denominatorColumn: -1 });
    expect(store.snapshot.spec?.log.slice(-3).map((e) => e.text)).toEqual([
      '更新列映射：{"layout":"long","groupColumn":2,"valueColumn":3,"idColumn":1,"unitColumn":4,"denominatorColumn":5}',
      '更新列映射：{"valueColumn":6}',
      '更新列映射：{"layout":"long"}',
    ]);
  });

  it('switching a conversion on clears the steps and reads the variable afresh', async () => {
    const { store } = await loaded();
    store.setVariable({ name: 'IL6', unit: 'ng/mL', type: 'positive' });
    store.addStep({ kind: 'transform', fn: 'log2' });
    store.addStep({ kind: 'exclude-rule', rule: 'grubbs' });
    store.setDerive({ kind: 'qpcr', reference: '', target: '', quantity: 'fold' });
    let spec = store.snapshot.spec!;
    expect(spec.steps).toEqual([]);
    expect(spec.variable).toEqual({ name: '', unit: '', type: 'auto', lower: 0, upper: 100 });
    expect(lastLog(store)).toBe('换算设置：{"kind":"qpcr","reference":"","target":"","quantity":"fold"}；之前的处理步骤已清空');
    // a setting of the same kind keeps the steps
    store.addStep({ kind: 'exclude-rule', rule: 'iqr' });
    store.setDerive({ kind: 'qpcr', reference: 'GAPDH', target: '', quantity: 'dcq' });
    spec = store.snapshot.spec!;
    expect(spec.steps).toHaveLength(1);
    expect(lastLog(store)).toBe('换算设置：{"kind":"qpcr","reference":"GAPDH","target":"","quantity":"dcq"}');
    store.setDerive(null);
    expect(store.snapshot.spec?.derive).toBeUndefined();
    expect(lastLog(store)).toBe('取消换算，按表里的数值直接分析；之前的处理步骤已清空');
  });

  it.each<[string, (s: MeasuredStore) => void, string]>([
    ['variable', (s) => s.setVariable({ name: '体重', unit: 'g' }), '更新变量定义：{"name":"体重","unit":"g"}'],
    ['design', (s) => s.setDesign({ reference: '处理', paired: true }), '更新实验设计：{"reference":"处理","paired":true}'],
    ['style', (s) => s.setStyle('chart', 'box'), '修改统计与显示样式：chart="box"'],
    ['style number', (s) => s.setStyle('yMax', 12.5), '修改统计与显示样式：yMax=12.5'],
    ['rule step', (s) => s.addStep({ kind: 'exclude-rule', rule: 'grubbs' }), '添加处理：按 Grubbs 法排除离群值'],
    ['conversion step', (s) => s.addStep({ kind: 'convert', factor: 0.001, from: 'ng/mL', to: 'µg/mL' }), '添加处理：单位换算：ng/mL × 0.001 → µg/mL'],
    ['conversion of all', (s) => s.addStep({ kind: 'convert', factor: 1000, from: '', to: 'mg' }), '添加处理：单位换算：全部 × 1000 → mg'],
    ['substitution', (s) => s.addStep({ kind: 'impute', rule: 'sqrt2', lod: 0.5 }), '添加处理：未检出代入：检出限 ÷ √2'],
    ['summary', (s) => s.addStep({ kind: 'aggregate', by: 'median' }), '添加处理：技术重复汇总：取中位数'],
    ['single cell', (s) => s.addStep({ kind: 'exclude-cells', refs: ['B7'], note: ' 加样错误 ' }), '添加处理：排除 1 个单元格（技术失败）'],
    [
      'undo',
      (s) => {
        s.addStep({ kind: 'normalize', by: 'control-percent' });
        s.addStep({ kind: 'transform', fn: 'sqrt' });
        s.removeStep(0);
      },
      '撤销处理：归一化：占对照组均值的百分比',
    ],
  ])('%s: logged, the report dropped and the new settings rendered', async (_, change, text) => {
    const { engine, store } = await loaded();
    store.runRobustness();
    engine.robustnessCalls[0].settle({ tables: [], caveats: ['这一页只出报告，不改数据，也不生成数据。'] });
    await flush();
    expect(store.snapshot.robustness).not.toBeNull();
    change(store);
    expect(lastLog(store)).toBe(text);
    expect(store.snapshot.robustness).toBeNull();
    expect(engine.renders.at(-1)?.spec).toBe(store.snapshot.spec);
  });

  it('consecutive changes of one setting leave one entry with the last value; another setting starts a new one', async () => {
    const { store } = await loaded();
    for (const y of [1, 2, 3]) store.setStyle('yMax', y);
    store.setStyle('chart', 'box');
    store.setStyle('chart', 'dots');
    store.setStyle('yMax', 4);
    for (const name of ['体', '体重']) store.setVariable({ name });
    store.setVariable({ unit: 'g' });
    store.addStep({ kind: 'transform', fn: 'log2' });
    store.setStyle('yMax', 5);
    store.setDesign({ paired: true });
    store.setDesign({ paired: false });
    expect(store.snapshot.spec?.log.slice(1).map((e) => e.text)).toEqual([
      '修改统计与显示样式：yMax=3',
      '修改统计与显示样式：chart="dots"',
      '修改统计与显示样式：yMax=4',
      '更新变量定义：{"name":"体重"}',
      '更新变量定义：{"unit":"g"}',
      '添加处理：变换：以 2 为底的对数',
      '修改统计与显示样式：yMax=5',
      '更新实验设计：{"paired":false}',
    ]);
  });

  it('a full log keeps its processing records when one setting changes many times', async () => {
    const { store } = await loaded();
    store.addStep({ kind: 'exclude-rule', rule: 'grubbs' });
    for (let i = 0; i < 1000; i++) store.setStyle('title', 'T'.repeat((i % 60) + 1));
    const texts = store.snapshot.spec!.log.map((e) => e.text);
    expect(texts).toHaveLength(3);
    expect(texts[1]).toBe('添加处理：按 Grubbs 法排除离群值');
  });

  it('keeps an exclusion reason trimmed, and refuses an exclusion without one', async () => {
    const { store } = await loaded();
    store.addStep({ kind: 'exclude-cells', refs: ['B7'], note: ' 加样错误 ' });
    expect(store.snapshot.spec?.steps.at(-1)).toEqual({ kind: 'exclude-cells', refs: ['B7'], note: '加样错误' });
    const before = store.snapshot.spec;
    store.addStep({ kind: 'exclude-cells', refs: ['B8'], note: '   ' });
    expect(store.snapshot.spec).toBe(before);
    expect(store.snapshot.error).toBe(NO_REASON);
  });

  it('a change to the value already set is no change: nothing logged, nothing rendered', async () => {
    const { engine, store } = await loaded();
    const spec = store.snapshot.spec;
    const renders = engine.renders.length;
    const noChanges: ((s: MeasuredStore) => void)[] = [
      (s) => s.setMapping({ layout: 'auto' }),
      (s) => s.setVariable({ type: 'auto', name: '' }),
      (s) => s.setDesign({ paired: false }),
      (s) => s.setDerive(null),
      (s) => s.removeStep(3),
    ];
    for (const change of noChanges) change(store);
    expect(store.snapshot.spec).toBe(spec);
    expect(engine.renders).toHaveLength(renders);
  });

  it('a report computed for settings that changed meanwhile is dropped', async () => {
    const { engine, store } = await loaded();
    const running = store.runRobustness();
    store.setStyle('palette', 'grey');
    engine.robustnessCalls[0].settle({ tables: [], caveats: [] });
    await running;
    expect(store.snapshot.robustness).toBeNull();
  });
});

describe('blueprint', () => {
  it('sends eight new stats seed codes, also for a refused table; a failure is stored', async () => {
    const { engine, store } = setup();
    const importing = store.importFile('SIM_a.csv', new Uint8Array([1]));
    engine.loads[0].settle(file('SIM_a.csv', 'd', '拒绝'));
    await importing;
    const making = store.makeBlueprint();
    const [spec, seeds] = engine.blueprints[0].args as [unknown, string[]];
    expect(spec).toBe(store.snapshot.spec);
    expect(seeds).toHaveLength(BLUEPRINT_SEED_COUNT);
    expect(new Set(seeds).size).toBe(BLUEPRINT_SEED_COUNT);
    for (const seed of seeds) expect(core.normalizeSeedCode(seed)).toMatch(/^ST-/);
    engine.blueprints[0].settle({ spec: { moduleId: 'stats' }, notes: ['a'] });
    expect(await making).toEqual({ spec: { moduleId: 'stats' }, notes: ['a'] });

    const failing = store.makeBlueprint();
    engine.blueprints[1].settle(new Error('没能生成与上传数据不同的模拟数据'));
    expect(await failing).toBeNull();
    expect(store.snapshot).toMatchObject({ error: '没能生成与上传数据不同的模拟数据', busy: false });
  });
});

describe('render loop', () => {
  it('keeps only the latest answer or error; the latest error is shown and ends the busy state', async () => {
    const { engine, store } = await loaded();
    store.setStyle('chart', 'dots');
    store.setStyle('chart', 'box');
    const [older, newer] = engine.renders.slice(-2);
    newer.settle(answer(newer.spec, 1, { checkCode: 'NEW0-0000' }));
    await flush();
    older.settle(answer(older.spec, 1, { checkCode: 'OLD0-0000' }));
    await flush();
    expect(store.snapshot.result?.checkCode).toBe('NEW0-0000');
    expect(store.snapshot.busy).toBe(false);

    store.setStyle('chart', 'violin');
    store.setStyle('chart', 'bar');
    const [stale, latest] = engine.renders.slice(-2);
    stale.settle(new Error('旧的错误'));
    await flush();
    expect(store.snapshot.error).toBeNull();
    expect(store.snapshot.busy).toBe(true);
    latest.settle(new Error('原件不在内存里，请重新导入'));
    await flush();
    expect(store.snapshot).toMatchObject({ error: '原件不在内存里，请重新导入', busy: false });
    expect(store.snapshot.result?.checkCode).toBe('NEW0-0000');
  });

  it('an answer of a closed file is dropped', async () => {
    const { engine, store } = await loaded();
    store.setStyle('chart', 'box');
    store.close();
    engine.renders.at(-1)!.settle(answer(engine.renders.at(-1)!.spec, 1));
    await flush();
    expect(store.snapshot).toMatchObject({ file: null, spec: null, result: null, busy: false });
    expect(store.figure.snapshot.image).toBeNull();
  });

  it('renders the first answer again, once, when its scale strays from the one its size calls for', async () => {
    // 800 × 600 on a 2× screen without a measured stage: zoom 1, scale 2.
    const { engine, store } = setup(2);
    const importing = store.importFile('a.csv', new Uint8Array([1]));
    engine.loads[0].settle(file('a.csv', 'a'));
    await importing;
    expect(engine.renders.map((r) => r.scale)).toEqual([1]);
    engine.renders[0].settle(answer(engine.renders[0].spec, 1));
    await flush();
    expect(engine.renders.map((r) => r.scale)).toEqual([1, 2]);
    expect(store.snapshot.busy).toBe(true);
    // the engine answers at 1.9: off by 5 %, but the repeat happens once only
    engine.renders[1].settle(answer(engine.renders[1].spec, 1.9));
    await flush();
    expect(engine.renders).toHaveLength(2);
    expect(store.snapshot.busy).toBe(false);
    expect(store.figure.snapshot).toMatchObject({ zoom: 1, displayWidth: 800 });
  });
});
