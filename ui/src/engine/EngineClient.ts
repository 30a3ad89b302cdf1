// The page's one client of the engine: request ids, the table of waiting callers, render
// coalescing (per render kind — figure, measured, lanes, board — one render on the engine and
// at most one waiting behind it) and the mend after the engine session dies (every waiting
// caller fails; the next request opens a new session). Render kinds whose answers are numbered
// frames keep the last one, so that the engine can answer with the tiles that changed.
import type { Lang } from '../i18n/translate';
import type { EngineAnswer, EngineConnection, EngineLink } from './channel';
import { FRAME_LOST, FrameLane, type FramePatch } from './framePatch';

/** The message a failed engine thread leaves when it gives none of its own. */
export const ENGINE_FAILED = '计算线程出错';

/** A failed engine request; message is the engine's (Chinese) text. */
export class EngineError extends Error {
  override name = 'EngineError';
}

/** What a render answer holds (pixels are moved, not copied). */
export interface RenderResult {
  width: number;
  height: number;
  rgba: Uint8Array;
  scale: number;
  panelCount: number;
  numericHash: string;
  paramsHash: string;
  checkCode: string;
  tables: unknown[];
  sheet: unknown;
  narrative?: unknown;
  handles: unknown[];
  labels: unknown[];
  lang: Lang;
  notes: string[];
  timings: Record<string, number>;
}

interface Waiter {
  resolve(result: unknown): void;
  reject(error: Error): void;
}

/** The render kinds that are coalesced: a newer request replaces the one waiting. */
export type RenderKind = 'render' | 'm-render' | 'm-lanes' | 'p-render';

interface WaitingRender extends Waiter {
  payload: Record<string, unknown>;
}

interface RenderLane {
  busy: boolean;
  waiting: WaitingRender | null;
}

export class EngineClient {
  private nextId = 1;
  private readonly pending = new Map<number, Waiter>();
  private readonly lanes = new Map<RenderKind, RenderLane>();
  private readonly frames = new Map<RenderKind, FrameLane>();
  private connection: EngineConnection | null = null;
  private session = 0;

  constructor(
    private readonly link: EngineLink,
    private readonly lang: Lang,
  ) {
    this.connect();
  }

  /** Sends any request; completes with the answer's result or fails with its error. */
  call<T = unknown>(message: { kind: string } & Record<string, unknown>): Promise<T> {
    const id = this.nextId++;
    const answer = new Promise<T>((resolve, reject) => {
      this.pending.set(id, { resolve: resolve as (r: unknown) => void, reject });
    });
    (this.connection ?? this.connect()).post({ ...message, id });
    return answer;
  }

  /** A preview render, coalesced: null means a newer render superseded this one. */
  render(spec: unknown, scale: number): Promise<RenderResult | null> {
    return this.coalesced<RenderResult>('render', { spec, scale });
  }

  /** A request of a render kind, coalesced with the others of its kind: null when superseded. */
  coalesced<T>(kind: RenderKind, payload: Record<string, unknown>): Promise<T | null> {
    let lane = this.lanes.get(kind);
    if (!lane) this.lanes.set(kind, (lane = { busy: false, waiting: null }));
    if (!lane.busy) return this.runRender<T>(kind, lane, payload);
    lane.waiting?.resolve(null);
    const target = lane;
    return new Promise((resolve, reject) => {
      target.waiting = { payload, resolve: resolve as (r: unknown) => void, reject };
    });
  }

  exportFigure(spec: unknown, options: unknown) {
    return this.call({ kind: 'export', spec, options });
  }
  packProject(state: unknown) {
    return this.call<Uint8Array>({ kind: 'pack', state });
  }
  openProject(bytes: Uint8Array, known: readonly string[]) {
    return this.call({ kind: 'open', bytes, known });
  }
  loadMeasured(name: string, bytes: Uint8Array, known: readonly string[]) {
    return this.call({ kind: 'm-load', name, bytes, known });
  }
  renderMeasured(spec: unknown, scale: number) {
    return this.coalesced('m-render', { spec, scale });
  }
  exportMeasured(spec: unknown, options: unknown) {
    return this.call({ kind: 'm-export', spec, options });
  }
  robustness(spec: unknown) {
    return this.call({ kind: 'm-robustness', spec });
  }
  blueprint(spec: unknown, seedCodes: readonly string[]) {
    return this.call<{ spec: unknown; notes: string[] }>({ kind: 'm-blueprint', spec, seedCodes });
  }
  packMeasured(state: unknown) {
    return this.call<Uint8Array>({ kind: 'm-pack', state });
  }
  verify(files: readonly { name: string; bytes: Uint8Array }[], known: readonly string[]) {
    return this.call({ kind: 'verify', files, known });
  }
  renderBoard(plan: unknown, scale: number) {
    return this.coalesced('p-render', { plan, scale });
  }
  exportBoard(plan: unknown, options: unknown) {
    return this.call({ kind: 'p-export', plan, options });
  }
  packPlan(plan: unknown) {
    return this.call<Uint8Array>({ kind: 'p-pack', plan });
  }
  loadImage(name: string, bytes: Uint8Array, known: readonly string[]) {
    return this.call({ kind: 'm-image', name, bytes, known });
  }
  renderLanes(spec: unknown, scale: number) {
    return this.coalesced('m-lanes', { spec, scale });
  }
  exportLanes(spec: unknown, options: unknown) {
    return this.call({ kind: 'm-lanes-export', spec, options });
  }

  private runRender<T>(kind: RenderKind, lane: RenderLane, payload: Record<string, unknown>): Promise<T | null> {
    lane.busy = true;
    // Sent while the previous answer of this kind has been taken in, so the base is the frame
    // the engine sent last unless that answer failed on the way.
    const base = this.frames.get(kind)?.base;
    const result = this.call<T>({ ...payload, kind, ...(base !== undefined ? { base } : {}) }).then((answer) => this.wholeFrame(kind, answer));
    const session = this.session; // after call, which may have opened a new session
    const next = () => {
      if (session !== this.session) return; // the session died; the mend already cleared the render state
      lane.busy = false;
      const waiting = lane.waiting;
      lane.waiting = null;
      if (waiting) this.runRender<T>(kind, lane, waiting.payload).then(waiting.resolve, waiting.reject);
    };
    result.then(next, next);
    return result;
  }

  /** The preview shows these pixels of a figure render no more (their buffer may be reused). */
  release(rgba: Uint8Array): void {
    this.frames.get('render')?.release(rgba);
  }

  // A numbered frame becomes the held one; a patch is laid over the held frame first.
  private wholeFrame<T>(kind: RenderKind, answer: T): T {
    const a = answer as { frame?: unknown; width?: unknown; height?: unknown; rgba?: unknown; patch?: FramePatch } | null;
    if (a === null || typeof a !== 'object' || typeof a.frame !== 'number') return answer;
    let lane = this.frames.get(kind);
    if (!lane) this.frames.set(kind, (lane = new FrameLane()));
    try {
      a.rgba = lane.take(a.frame, Number(a.width), Number(a.height), a.rgba, a.patch);
    } catch {
      throw new EngineError(FRAME_LOST);
    }
    delete a.patch;
    return answer;
  }

  private connect(): EngineConnection {
    const session = ++this.session;
    const connection = this.link.connect(this.lang, {
      answer: (answer) => this.settle(answer),
      died: (message) => {
        if (session === this.session) this.mend(message);
      },
    });
    this.connection = connection;
    return connection;
  }

  private settle(answer: EngineAnswer): void {
    const waiter = this.pending.get(answer.id);
    if (!waiter) return;
    this.pending.delete(answer.id);
    if (answer.ok) waiter.resolve(answer.result);
    else waiter.reject(new EngineError(answer.error ?? ENGINE_FAILED));
  }

  // Fails everything that waits on the dead session; the next request connects anew.
  private mend(message?: string): void {
    const error = new EngineError(message || ENGINE_FAILED);
    this.connection?.close();
    this.connection = null;
    this.session++;
    const waiters = [...this.pending.values()];
    this.pending.clear();
    const waiting = [...this.lanes.values()].flatMap((lane) => (lane.waiting ? [lane.waiting] : []));
    this.lanes.clear();
    this.frames.clear();
    for (const w of waiters) w.reject(error);
    for (const w of waiting) w.reject(error);
  }
}
