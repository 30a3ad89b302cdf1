import { beforeAll, describe, expect, it } from 'vitest';
import { catalogueOf, type Catalogue } from '../catalogue/catalogue';
import { loadTestCore } from '../core/testCore';
import type { CoreModule } from '../core/types';
import type { FileAccess, FileFilter, OutputFile } from '../files/fileAccess';
import { BoardStore } from '../state/BoardStore';
import { LaneStore } from '../state/LaneStore';
import type { MeasuredSpec } from '../measured/measuredSpec';
import { MeasuredStore } from '../state/MeasuredStore';
import { SimulationStore } from '../state/SimulationStore';
import { openProject, PROJECT_FILTER, projectFileName, saveProject, type ProjectEngine } from './projectFlows';

let core: CoreModule;
let catalogue: Catalogue;
beforeAll(async () => {
  core = await loadTestCore();
  catalogue = catalogueOf(core);
});

const ARCHIVE = new Uint8Array([0x50, 0x4b, 5, 6]);
/** The measured engine stays silent: these flows only pack and open. */
const never = () => new Promise<never>(() => {});
const measuredSpec = { source: 'a'.repeat(64) } as unknown as MeasuredSpec;

/** A file access that records what it was asked and answers from a script. */
class ScriptedFiles implements FileAccess {
  saved: { file: OutputFile; filter: FileFilter }[] = [];
  constructor(private readonly answers: { save?: string | null; open?: { name: string; bytes: Uint8Array } | null } = {}) {}
  async saveFile(file: OutputFile, filter: FileFilter) {
    this.saved.push({ file, filter });
    return this.answers.save === undefined ? '/home/u/' + file.name : this.answers.save;
  }
  async saveFiles() {
    return null;
  }
  async openFile() {
    return this.answers.open ?? null;
  }
}

function setup(engine: Partial<ProjectEngine> = {}, files = new ScriptedFiles()) {
  const calls: { kind: string; payload: unknown }[] = [];
  const record = (kind: string) => async (payload: unknown) => {
    calls.push({ kind, payload });
    return ARCHIVE;
  };
  const client: ProjectEngine = {
    packProject: record('pack'),
    packMeasured: record('m-pack'),
    packPlan: record('p-pack'),
    openProject: async () => {
      throw new Error('这不是有效的工程文件');
    },
    ...engine,
  };
  const deps = {
    client,
    files,
    sim: new SimulationStore({ catalogue, core, lang: 'zh' }, 'foundation'),
    measured: new MeasuredStore({
      engine: { loadMeasured: never, renderMeasured: never, robustness: never, blueprint: never },
      core,
      statsSeedPrefix: 'ST',
      known: { list: () => [] },
    }),
    lanes: new LaneStore({
      engine: { loadImage: async () => blotImage, renderLanes: never },
      known: { list: () => [] },
      lang: 'zh',
      text: (text) => text,
    }),
    board: new BoardStore({
      engine: { renderBoard: async () => null, exportBoard: never },
      core,
      module: () => null,
      lang: 'zh',
    }),
    known: { list: () => ['img:0123456789abcdef'] },
  };
  return { deps, calls, files };
}

const blotImage = { sha256: 'b'.repeat(64), name: 'blot.png', size: 10, width: 40, height: 20, format: 'png', suggestion: { source: 'b'.repeat(64), rois: [], log: [] } };
const measuredFile = { sha256: 'a'.repeat(64), name: '体重.csv', size: 10, kind: 'csv', sheets: [] };

describe('project file names', () => {
  it.each([
    ['a/b:c', 'a_b_c.tsyproj'],
    ['', '未命名.tsyproj'],
    ['  ', '未命名.tsyproj'],
    ['x\\y*z?"<w>|', 'x_y_z___w__.tsyproj'],
    [' 小鼠 实验 ', '小鼠 实验.tsyproj'],
  ])('%j is offered as %j', (name, file) => {
    expect(projectFileName(name)).toBe(file);
  });
});

describe('saving a project', () => {
  it('packs the simulation spec with its export options and saves it under the project filter', async () => {
    const { deps, calls, files } = setup();
    deps.sim.setProjectName('a/b:c');
    deps.sim.setExportOptions({ scale: 3, dpi: 600 });
    await saveProject(deps);
    expect(calls).toEqual([{ kind: 'pack', payload: { name: 'a/b:c', spec: deps.sim.snapshot.spec, exportOptions: { scale: 3, dpi: 600 } } }]);
    expect(files.saved).toHaveLength(1);
    expect(files.saved[0].file).toEqual({ name: 'a_b_c.tsyproj', mime: 'application/zip', bytes: ARCHIVE });
    expect(files.saved[0].filter).toBe(PROJECT_FILTER);
    expect(deps.sim.snapshot.notice).toEqual({ kind: 'ok', text: '工程已保存' });
  });

  it('saves the board, not the figure, while the board tab is shown; an empty board warns', async () => {
    const { deps, calls, files } = setup();
    deps.sim.setTab('layout');
    deps.board.adopt({ name: '图 1', slots: [] });
    await saveProject(deps);
    expect(deps.sim.snapshot.notice).toEqual({ kind: 'warn', text: '图版上还没有图位，没有可保存的' });
    expect(calls).toEqual([]);
    deps.board.adopt({ name: '图 1', slots: [{ id: 's1', content: { kind: 'empty' } }] });
    await saveProject(deps);
    expect(calls).toEqual([{ kind: 'p-pack', payload: deps.board.snapshot.plan }]);
    expect(files.saved[0].file.name).toBe('图 1.tsyproj');
  });

  it('in the measured track: refuses an open image and an empty track, packs a loaded table', async () => {
    const { deps, calls, files } = setup();
    deps.sim.setTrack('measured');
    await saveProject(deps);
    expect(deps.sim.snapshot.notice).toEqual({ kind: 'warn', text: '还没有导入数据，没有可保存的' });
    await deps.lanes.importImage('blot.png', new Uint8Array([1]));
    await saveProject(deps);
    expect(deps.sim.snapshot.notice?.text).toBe('图片定量不存工程文件：导出的清单里已经记下原图哈希和全部设置');
    deps.lanes.close();
    deps.measured.adopt(measuredFile, measuredSpec, '体重');
    await saveProject(deps);
    expect(calls).toEqual([{ kind: 'm-pack', payload: { name: '体重', spec: measuredSpec } }]);
    expect(files.saved.map((s) => s.file.name)).toEqual(['体重.tsyproj']);
    expect(deps.sim.snapshot.notice).toEqual({ kind: 'ok', text: '工程已保存，原件一并存在里面' });
  });

  it('a cancelled dialog leaves no notice; an engine failure becomes the save-failed notice', async () => {
    const cancelled = setup({}, new ScriptedFiles({ save: null }));
    await saveProject(cancelled.deps);
    expect(cancelled.deps.sim.snapshot.notice).toBeNull();
    const failing = setup({
      packProject: async () => {
        throw new Error('这项功能尚未实现：pack');
      },
    });
    await saveProject(failing.deps);
    expect(failing.deps.sim.snapshot.notice).toEqual({ kind: 'error', text: '保存失败：{0}', args: ['这项功能尚未实现：pack'] });
    expect(failing.files.saved).toEqual([]);
  });
});

describe('opening a project', () => {
  const file = { name: 'p.tsyproj', bytes: new Uint8Array([1, 2, 3]) };

  it('sends the bytes with the known fingerprints and reports nothing when cancelled', async () => {
    const seen: unknown[] = [];
    const { deps } = setup({ openProject: async (...args) => (seen.push(args), { track: 'plan', plan: { name: 'B' } }) }, new ScriptedFiles());
    await openProject(deps);
    expect(seen).toEqual([]);
    expect(deps.sim.snapshot.notice).toBeNull();
    const opened = setup({ openProject: async (...args) => (seen.push(args), { track: 'plan', plan: { name: 'B' } }) }, new ScriptedFiles({ open: file }));
    await openProject(opened.deps);
    expect(seen).toEqual([[file.bytes, ['img:0123456789abcdef']]]);
  });

  it.each([
    ['match', 'ok', '已打开工程「{0}」。{1}'],
    ['algo-changed', 'warn', '已打开工程「{0}」，部分模拟结果已按当前版本重新生成。{1}'],
    ['mismatch', 'warn', '已打开工程「{0}」，文件内容与保存记录存在差异。{1}'],
    ['not-recorded', 'info', '已打开工程「{0}」。{1}'],
  ])('a simulation project with hash check %s gives a %s notice', async (hashCheck, kind, text) => {
    const { deps } = setup({}, new ScriptedFiles({ open: file }));
    const spec = { ...deps.sim.snapshot.spec, seedCode: 'FD-2026-0001' };
    deps.client.openProject = async () => ({
      track: 'simulation',
      opened: { state: { name: '小鼠', spec, exportOptions: { scale: 4, dpi: 150 } }, hashCheck, notes: hashCheck === 'match' ? [] : ['a', 'b'] },
    });
    deps.sim.setTrack('measured');
    await openProject(deps);
    const s = deps.sim.snapshot;
    expect(s.track).toBe('sim');
    expect(s.projectName).toBe('小鼠');
    expect(s.spec.seedCode).toBe('FD-2026-0001');
    expect(s.exportOptions).toEqual({ scale: 4, dpi: 150 });
    expect(s.notice).toEqual({ kind, text, args: ['小鼠', hashCheck === 'match' ? '' : ' a；b。'] });
  });

  it('a measured project fills the measured track; a changed source warns', async () => {
    for (const sourceIntact of [true, false]) {
      const { deps } = setup({}, new ScriptedFiles({ open: file }));
      deps.client.openProject = async () => ({ track: 'measurement', state: { name: '体重分析', spec: measuredSpec }, file: measuredFile, sourceIntact });
      await openProject(deps);
      expect(deps.sim.snapshot.track).toBe('measured');
      expect(deps.measured.snapshot).toMatchObject({ file: measuredFile, spec: measuredSpec, projectName: '体重分析', tab: 'data' });
      expect(deps.sim.snapshot.notice?.kind).toBe(sourceIntact ? 'ok' : 'warn');
    }
  });

  it('a board project opens on the board tab with its notes', async () => {
    const { deps } = setup({}, new ScriptedFiles({ open: file }));
    deps.client.openProject = async () => ({ track: 'plan', plan: { name: '图 2', slots: [] }, notes: ['缺 a.csv', 'b.csv 变了'] });
    await openProject(deps);
    expect(deps.sim.snapshot).toMatchObject({ track: 'sim', tab: 'layout' });
    expect(deps.board.snapshot.plan).toMatchObject({ name: '图 2', slots: [] });
    expect(deps.sim.snapshot.notice).toEqual({ kind: 'warn', text: '已打开图版「{0}」。{1}', args: ['图 2', '缺 a.csv；b.csv 变了'] });
  });

  it('an unreadable file gives the cannot-open notice and leaves the stores as they were', async () => {
    const { deps } = setup({}, new ScriptedFiles({ open: file }));
    const before = deps.sim.snapshot.spec;
    await openProject(deps);
    expect(deps.sim.snapshot.notice).toEqual({ kind: 'error', text: '打不开：{0}', args: ['这不是有效的工程文件'] });
    expect(deps.sim.snapshot.spec).toBe(before);
  });

  it('the start-up file comes through its own source, without a dialog, with the same notices', async () => {
    const seen: unknown[] = [];
    const { deps } = setup({ openProject: async (...args) => (seen.push(args), { track: 'plan', plan: { name: 'B' } }) }, new ScriptedFiles());
    await openProject(deps, async () => file);
    expect(seen).toEqual([[file.bytes, ['img:0123456789abcdef']]]);
    expect(deps.sim.snapshot.notice?.text).toBe('已打开图版「{0}」，各实测图位的原件哈希与保存时一致。');
    await openProject(deps, async () => {
      throw new Error('读文件失败：/tmp/a.tsyproj（No such file or directory）');
    });
    expect(deps.sim.snapshot.notice).toEqual({ kind: 'error', text: '打不开：{0}', args: ['读文件失败：/tmp/a.tsyproj（No such file or directory）'] });
  });
});
