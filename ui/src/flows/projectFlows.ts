// Saving and opening project files from the top bar: which track is saved, the file name, the
// engine's packers and openers, and the notice each outcome leaves. A cancelled dialog is no
// error and leaves no notice; a failure leaves the stores as they were.
import type { FileAccess, FileFilter, OpenedFile } from '../files/fileAccess';
import type { BoardStore } from '../state/BoardStore';
import type { LaneStore } from '../state/LaneStore';
import type { MeasuredFile, MeasuredSpec } from '../measured/measuredSpec';
import type { MeasuredStore } from '../state/MeasuredStore';
import { NOTE_JOINER, type Notice } from '../state/notice';
import { UNTITLED, type ExportOptions, type SimulationStore } from '../state/SimulationStore';
import type { FigureSpec } from '../spec/figureSpec';
import { errorText } from './errorText';

export const PROJECT_FILTER: FileFilter = { name: '工程文件', extensions: ['tsyproj'] };
export const PROJECT_MIME = 'application/zip';

/** The engine operations the project flows use. */
export interface ProjectEngine {
  packProject(state: unknown): Promise<unknown>;
  packMeasured(state: unknown): Promise<unknown>;
  packPlan(plan: unknown): Promise<unknown>;
  openProject(bytes: Uint8Array, known: readonly string[]): Promise<unknown>;
}

export interface ProjectFlowDeps {
  client: ProjectEngine;
  files: FileAccess;
  sim: SimulationStore;
  measured: MeasuredStore;
  lanes: LaneStore;
  board: BoardStore;
  known: { list(): string[] };
}

// Backslash, slash, colon, asterisk, question mark, double quote, angle brackets, bar.
const FORBIDDEN_IN_NAMES = /[\\/:*?\u0022<>|]/g;

/** The file name offered for a project: forbidden characters become underscores, an empty name the untitled one. */
export function projectFileName(name: string): string {
  const cleaned = name.replace(FORBIDDEN_IN_NAMES, '_').trim();
  return (cleaned === '' ? UNTITLED : cleaned) + '.tsyproj';
}

/** The archive of a pack answer, which is the bytes themselves. */
function archiveBytes(answer: unknown): Uint8Array {
  if (answer instanceof Uint8Array) return answer;
  throw new Error('工程文件没有生成');
}

/** Saves the current track's project; the notice says what happened. */
export async function saveProject(d: ProjectFlowDeps): Promise<void> {
  const notify = (notice: Notice) => d.sim.setNotice(notice);
  const { track, tab, projectName, spec, exportOptions } = d.sim.snapshot;
  let name: string;
  let pack: () => Promise<unknown>;
  let saved: string;
  if (track === 'measured') {
    if (d.lanes.snapshot.image) {
      notify({ kind: 'warn', text: '图片定量不存工程文件：导出的清单里已经记下原图哈希和全部设置' });
      return;
    }
    const m = d.measured.snapshot;
    if (!m.file) {
      notify({ kind: 'warn', text: '还没有导入数据，没有可保存的' });
      return;
    }
    name = m.projectName;
    pack = () => d.client.packMeasured({ name, spec: m.spec });
    saved = '工程已保存，原件一并存在里面';
  } else if (tab === 'layout') {
    const plan = d.board.snapshot.plan;
    if (plan.slots.length === 0) {
      notify({ kind: 'warn', text: '图版上还没有图位，没有可保存的' });
      return;
    }
    name = plan.name;
    pack = () => d.client.packPlan(plan);
    saved = '工程已保存';
  } else {
    name = projectName;
    pack = () => d.client.packProject({ name, spec, exportOptions });
    saved = '工程已保存';
  }
  try {
    const bytes = archiveBytes(await pack());
    const where = await d.files.saveFile({ name: projectFileName(name), mime: PROJECT_MIME, bytes }, PROJECT_FILTER);
    if (where !== null) notify({ kind: 'ok', text: saved });
  } catch (e) {
    notify({ kind: 'error', text: '保存失败：{0}', args: [errorText(e)] });
  }
}

interface OpenedSimulation {
  state: { name: string; spec: FigureSpec; exportOptions: ExportOptions };
  hashCheck?: string;
  notes?: string[];
}

type OpenAnswer =
  | { track: 'plan'; plan: unknown; notes?: string[] }
  | { track: 'measurement'; state: { name: string; spec: MeasuredSpec }; file: MeasuredFile; sourceIntact: boolean }
  | { track: 'simulation'; opened: OpenedSimulation };

const SIMULATION_OPENED: Record<string, Notice['kind'] | undefined> = { match: 'ok', 'algo-changed': 'warn', mismatch: 'warn' };
const SIMULATION_TEXT: Record<string, string> = {
  match: '已打开工程「{0}」。{1}',
  'algo-changed': '已打开工程「{0}」，部分模拟结果已按当前版本重新生成。{1}',
  mismatch: '已打开工程「{0}」，文件内容与保存记录存在差异。{1}',
};

/**
 * Opens a project file into the track it belongs to: by default the one the user picks; the
 * desktop window's start-up file comes through `choose` instead, with the same notices.
 */
export async function openProject(
  d: ProjectFlowDeps,
  choose: () => Promise<OpenedFile | null> = () => d.files.openFile(PROJECT_FILTER),
): Promise<void> {
  const notify = (notice: Notice) => d.sim.setNotice(notice);
  try {
    const file = await choose();
    if (!file) return;
    const answer = (await d.client.openProject(file.bytes, d.known.list())) as OpenAnswer;
    if (answer.track === 'measurement') {
      d.measured.adopt(answer.file, answer.state.spec, answer.state.name);
      d.sim.setTrack('measured');
      notify(
        answer.sourceIntact
          ? { kind: 'ok', text: '已打开实测分析工程「{0}」，原件哈希与保存时一致。', args: [answer.state.name] }
          : { kind: 'warn', text: '已打开「{0}」，但里面的原件与保存时记录的哈希不一致，原件可能被换过。', args: [answer.state.name] },
      );
    } else if (answer.track === 'plan') {
      d.board.adopt(answer.plan);
      d.sim.setTrack('sim');
      d.sim.setTab('layout');
      const notes = answer.notes ?? [];
      const name = d.board.snapshot.plan.name;
      notify(
        notes.length > 0
          ? { kind: 'warn', text: '已打开图版「{0}」。{1}', args: [name, notes.join(NOTE_JOINER)] }
          : { kind: 'ok', text: '已打开图版「{0}」，各实测图位的原件哈希与保存时一致。', args: [name] },
      );
    } else {
      const { state, hashCheck = '', notes = [] } = answer.opened;
      d.sim.loadProject(state);
      d.sim.setTrack('sim');
      const tail = notes.length > 0 ? ' ' + notes.join(NOTE_JOINER) + '。' : '';
      notify({
        kind: SIMULATION_OPENED[hashCheck] ?? 'info',
        text: SIMULATION_TEXT[hashCheck] ?? '已打开工程「{0}」。{1}',
        args: [state.name, tail],
      });
    }
  } catch (e) {
    notify({ kind: 'error', text: '打不开：{0}', args: [errorText(e)] });
  }
}
