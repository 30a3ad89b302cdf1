import { beforeAll, describe, expect, it } from 'vitest';
import { loadTestCore } from '../core/testCore';
import type { CoreModule } from '../core/types';
import type { FileAccess, OutputFile } from '../files/fileAccess';
import type { MeasuredFile } from '../measured/measuredSpec';
import type { ExportRecord } from '../persist/localEntries';
import type { Notice } from '../state/notice';
import { MeasuredStore } from '../state/MeasuredStore';
import { BLUEPRINT_DONE, blueprintToSimulation, exportMeasuredAnalysis } from './measuredFlows';

let core: CoreModule;
beforeAll(async () => {
  core = await loadTestCore();
});

const silent = () => new Promise<never>(() => {});

async function storeWith(blueprint: () => Promise<{ spec: unknown; notes: string[] }>) {
  const file: MeasuredFile = { sha256: 'a'.repeat(64), name: '体重.csv', size: 1, kind: 'csv', sheets: [], refused: '拒绝' };
  const store = new MeasuredStore({
    engine: { loadMeasured: async () => file, renderMeasured: silent, robustness: silent, blueprint },
    core,
    statsSeedPrefix: 'ST',
    known: { list: () => [] },
  });
  await store.importFile('体重.csv', new Uint8Array([1]));
  return store;
}

describe('blueprint into the simulation track', () => {
  it('loads the stats spec and names the file and the notes in the ok notice', async () => {
    const store = await storeWith(async () => ({ spec: { moduleId: 'stats' }, notes: ['甲', '乙'] }));
    const loaded: unknown[] = [];
    const notices: Notice[] = [];
    await blueprintToSimulation(store, { loadSpec: (s) => loaded.push(s), setNotice: (n) => notices.push(n) });
    expect(loaded).toEqual([{ moduleId: 'stats' }]);
    expect(notices).toEqual([{ kind: 'ok', text: BLUEPRINT_DONE, args: ['体重.csv', '甲；乙'] }]);
  });

  it('a failure stays in the measured track as its error', async () => {
    const store = await storeWith(async () => {
      throw new Error('没能生成');
    });
    const loaded: unknown[] = [];
    await blueprintToSimulation(store, { loadSpec: (s) => loaded.push(s), setNotice: () => {} });
    expect(loaded).toEqual([]);
    expect(store.snapshot.error).toBe('没能生成');
  });
});

describe('measured export', () => {
  const files: OutputFile[] = [
    { name: '体重_ABCD-1234.png', mime: 'image/png', bytes: new Uint8Array(2048) },
    { name: '体重_ABCD-1234.manifest.json', mime: 'application/json', bytes: new Uint8Array([123, 125]) },
  ];
  const folder = (location: string | null): FileAccess => ({
    saveFile: async () => null,
    saveFiles: async () => location,
    openFile: async () => null,
  });

  function deps(location: string | null, exported: () => Promise<unknown>) {
    const records: ExportRecord[] = [];
    const requests: unknown[][] = [];
    return {
      records,
      requests,
      d: {
        client: { exportMeasured: (...args: unknown[]) => (requests.push(args), exported()) },
        files: folder(location),
        records: { append: (r: ExportRecord) => records.push(r) },
        sha256Hex: (bytes: Uint8Array) => core.sha256Hex(bytes),
        now: () => new Date('2026-03-04T05:06:07Z'),
      },
    };
  }
  const answer = async () => ({ baseName: '体重_ABCD-1234', files, width: 800, height: 600, legend: '数据为均值 ± 标准差', ms: 12 });

  it('records a measured export with its check code and file hashes, and gives the receipt', async () => {
    const { d, records, requests } = deps('/home/u/out', answer);
    const done = await exportMeasuredAnalysis(d, { source: 'x' }, 'ABCD-1234', { scale: 3, dpi: 600 });
    expect(requests).toEqual([[{ source: 'x' }, { scale: 3, dpi: 600 }]]);
    expect(records).toEqual([
      { origin: 'measured', checkCode: 'ABCD-1234', files: files.map((f) => core.sha256Hex(f.bytes)), figures: [], at: '2026-03-04T05:06:07.000Z' },
    ]);
    expect(done).toEqual({
      receipt: {
        location: '/home/u/out',
        files: [
          { name: '体重_ABCD-1234.png', size: 2048 },
          { name: '体重_ABCD-1234.manifest.json', size: 2 },
        ],
        legend: '数据为均值 ± 标准差',
      },
      error: null,
    });
  });

  it('a cancelled folder keeps the record and shows nothing; a failure gives its message and no record', async () => {
    const cancelled = deps(null, answer);
    expect(await exportMeasuredAnalysis(cancelled.d, {}, 'C', { scale: 2, dpi: 300 })).toEqual({ receipt: null, error: null });
    expect(cancelled.records).toHaveLength(1);
    const failing = deps('/x', async () => {
      throw new Error('进入分析的值包含多种未换算单位（ng/mL、µg/mL），不能合并导出统计结果；请先添加「单位换算」或排除冲突单元格');
    });
    const done = await exportMeasuredAnalysis(failing.d, {}, 'C', { scale: 2, dpi: 300 });
    expect(done.receipt).toBeNull();
    expect(done.error).toMatch(/^进入分析的值包含多种未换算单位/);
    expect(failing.records).toEqual([]);
  });
});
