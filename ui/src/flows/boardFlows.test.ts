import { describe, expect, it } from 'vitest';
import type { BoardExportAnswer } from '../board/types';
import type { OutputFile } from '../files/fileAccess';
import type { ExportRecord } from '../persist/localEntries';
import { exportBoardBundle } from './boardFlows';

const at = new Date(Date.UTC(2026, 11, 15, 9, 30));
const file = (name: string, text: string): OutputFile => ({ name, mime: 'x', bytes: new TextEncoder().encode(text) });

function answer(simulated: string[]): BoardExportAnswer {
  const base = (simulated.length > 0 ? 'SIM_' : '') + 'board_图版_AB12-CD34';
  return {
    baseName: base,
    files: [file(base + '.png', 'png'), file(base + '.manifest.json', '{"checkCode": "AB12-CD34"}')],
    fingerprints: simulated.length > 0 ? ['img:00112233445566aa'] : [],
    width: 10,
    height: 10,
    simulated,
    ms: 1,
  };
}

describe('the board export', () => {
  it.each([
    // simulated letters, folder → origin, written
    [['A'], '/out', 'simulated', { count: 2, location: '/out' }],
    [[], '/out', 'measured', { count: 2, location: '/out' }],
    [['A', 'B'], null, 'simulated', null],
  ] as const)('of a board simulating %j saved to %s', async (simulated, folder, origin, written) => {
    const log: string[] = [];
    const records: ExportRecord[] = [];
    const exported = answer([...simulated]);
    const done = await exportBoardBundle(
      {
        exportBoard: async (options) => (log.push('export ' + JSON.stringify(options)), exported),
        files: { saveFile: async () => null, saveFiles: async () => (log.push('save'), folder), openFile: async () => null },
        known: { append: (f) => log.push('known ' + f.join(',')) },
        records: { append: (r) => records.push(r) },
        sha256Hex: (bytes) => 'h' + bytes.byteLength,
        now: () => at,
      },
      { scale: 2, dpi: 300 },
      'STAL-E000',
    );
    expect(done).toEqual({ written, error: null });
    // remembered before the folder dialog, so a cancelled save keeps them
    expect(log).toEqual(['export {"scale":2,"dpi":300}', 'known ' + exported.fingerprints.join(','), 'save']);
    expect(records).toEqual([
      { origin, checkCode: 'AB12-CD34', files: exported.files.map((f) => 'h' + f.bytes.byteLength), figures: simulated.length > 0 ? ['00112233445566aa'] : [], at: at.toISOString() },
    ]);
  });

  it('reports a refused export inline and remembers nothing', async () => {
    const records: ExportRecord[] = [];
    const done = await exportBoardBundle(
      {
        exportBoard: async () => {
          throw new Error('图版上还没有可以画的图位');
        },
        files: { saveFile: async () => null, saveFiles: async () => '/out', openFile: async () => null },
        known: { append: () => records.push({} as ExportRecord) },
        records: { append: (r) => records.push(r) },
        sha256Hex: () => '',
      },
      { scale: 1, dpi: 150 },
      '',
    );
    expect(done).toEqual({ written: null, error: '图版上还没有可以画的图位' });
    expect(records).toEqual([]);
  });
});
