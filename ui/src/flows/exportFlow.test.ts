import { describe, expect, it } from 'vitest';
import type { OutputFile } from '../files/fileAccess';
import { exportRecord, type ExportRecord } from '../persist/localEntries';
import type { Notice } from '../state/notice';
import type { FigureSpec } from '../spec/figureSpec';
import { exportSimulation, exportSize, kilobytes, specForExport, type ExportFlowDeps } from './exportFlow';

const file = (name: string, size: number): OutputFile => ({ name, mime: 'x', bytes: new Uint8Array(size) });
const answer = {
  files: [file('SIM_a.png', 2048), file('SIM_a.csv', 100), file('SIM_a.manifest.json', 51)],
  fingerprints: ['b'.repeat(64), 'img:00112233445566aa'],
  manifest: { checkCode: 'AB12-CD34' },
};
const spec = { moduleId: 'foundation' } as unknown as FigureSpec;
const at = new Date(Date.UTC(2026, 11, 15, 9, 30));

function setup(folder: string | null, fail?: string) {
  const log: string[] = [];
  const notices: Notice[] = [];
  const records: ExportRecord[] = [];
  const deps: ExportFlowDeps = {
    client: {
      exportFigure: async (s, options) => {
        log.push('export ' + JSON.stringify({ s, options }));
        if (fail) throw new Error(fail);
        return answer;
      },
    },
    files: {
      saveFile: async () => null,
      saveFiles: async (files) => (log.push('save ' + files.map((f) => f.name).join(',')), folder),
      openFile: async () => null,
    },
    known: { append: (f) => log.push('known ' + f.join(',')) },
    records: { append: (r) => records.push(r) },
    sha256Hex: (bytes) => 'h' + bytes.byteLength,
    notify: (n) => notices.push(n),
    now: () => at,
  };
  return { deps, log, notices, records };
}

describe('the simulation export', () => {
  it('asks for the clean and annotated versions, remembers the export, then saves and gives a receipt', async () => {
    const { deps, log, notices, records } = setup('/home/u/out');
    const receipt = await exportSimulation(deps, spec, { scale: 3, dpi: 600 });
    expect(log).toEqual([
      'export ' + JSON.stringify({ s: spec, options: { scale: 3, dpi: 600, includeCleanAndAnnotated: true } }),
      'known ' + answer.fingerprints.join(','),
      'save SIM_a.png,SIM_a.csv,SIM_a.manifest.json',
    ]);
    expect(records).toEqual([exportRecord('simulated', 'AB12-CD34', ['h2048', 'h100', 'h51'], answer.fingerprints, at)]);
    expect(records[0].figures).toEqual(['00112233445566aa']);
    expect(receipt).toEqual({
      location: '/home/u/out',
      files: [
        { name: 'SIM_a.png', size: 2048 },
        { name: 'SIM_a.csv', size: 100 },
        { name: 'SIM_a.manifest.json', size: 51 },
      ],
    });
    expect(notices).toEqual([{ kind: 'ok', text: '已导出 {0} 个文件', args: ['3'] }]);
  });

  it('a cancelled folder choice writes nothing and says nothing, but the export stays remembered', async () => {
    const { deps, log, notices, records } = setup(null);
    expect(await exportSimulation(deps, spec, { scale: 1, dpi: 150 })).toBeNull();
    expect(log[1]).toBe('known ' + answer.fingerprints.join(','));
    expect(records).toHaveLength(1);
    expect(notices).toEqual([]);
  });

  it('a failure becomes the export-failed notice', async () => {
    const { deps, notices, records } = setup('/x', '模块尚未实现：wb');
    expect(await exportSimulation(deps, spec, { scale: 2, dpi: 300 })).toBeNull();
    expect(notices).toEqual([{ kind: 'error', text: '导出失败：{0}', args: ['模块尚未实现：wb'] }]);
    expect(records).toEqual([]);
  });
});

describe('export sizes', () => {
  it('scales the natural size and converts it to centimetres at the resolution', () => {
    // 3 × 500.4 = 1501.2 → 1501 px; 1501 / 600 × 2.54 = 6.354… → 6.4 cm
    expect(exportSize(500.4, 300, { scale: 3, dpi: 600 })).toEqual({ width: 1501, height: 900, widthCm: '6.4', heightCm: '3.8' });
    expect(exportSize(640, 480, { scale: 1, dpi: 150 })).toEqual({ width: 640, height: 480, widthCm: '10.8', heightCm: '8.1' });
  });
  it('lists sizes in KB with one decimal', () => {
    expect([0, 1024, 1536, 100].map(kilobytes)).toEqual(['0.0', '1.0', '1.5', '0.1']);
  });
});

describe('specForExport', () => {
  const history = [{ at: '2026-12-15T09:30:00.000Z', key: 'seed-x', text: '已更换一批随机样本' }];
  const english = { message: (text: string) => `en:${text}` };
  it.each([
    ['en', 'en:已更换一批随机样本'],
    ['zh', '已更换一批随机样本'],
  ])('a %s figure exports its change log in its language', (lang, text) => {
    const s = { moduleId: 'stats', history, text: { lang, relabel: {} } } as unknown as FigureSpec;
    expect(specForExport(s, english).history?.[0]).toEqual({ ...history[0], text });
  });
});
