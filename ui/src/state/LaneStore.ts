// Band quantification of one blot or gel image: the held image's description, the settings with
// their log, the last result. Every settings change is one patch: spec and log change together
// and the figure is rendered again (never for a refused image).
import { FigureLoop } from '../measured/FigureLoop';
import { mergeLog, type ImageAnswer, type LaneImage, type LaneResult, type LaneSpec, type LogEntry, type Texts } from '../measured/lanes/laneSpec';
import { Store } from './Store';

export interface LaneState {
  image: LaneImage | null;
  spec: LaneSpec | null;
  result: LaneResult | null;
  error: string | null;
  busy: boolean;
}

/** The engine requests of the lane quantification. */
export interface LaneEngine {
  loadImage(name: string, bytes: Uint8Array, known: readonly string[]): Promise<unknown>;
  /** Null when a newer lane render superseded this one before it ran. */
  renderLanes(spec: unknown, scale: number): Promise<unknown>;
}

export interface LaneDeps {
  engine: LaneEngine;
  known: { list(): string[] };
  /** The interface language: the log is written in it. */
  lang: 'zh' | 'en';
  text: Texts;
  devicePixelRatio?: () => number;
  now?: () => Date;
}

export const IMPORT_LOG = '导入图片「{0}」（{1} × {2}），SHA-256 {3}';

const message = (e: unknown) => (e instanceof Error ? e.message : String(e));

export class LaneStore extends Store<LaneState> {
  /** The figure's pixels and render loop. */
  readonly figure: FigureLoop<LaneSpec, LaneResult>;
  private pending = 0;
  private rendering = false;
  private readonly now: () => Date;

  constructor(private readonly deps: LaneDeps) {
    super({ image: null, spec: null, result: null, error: null, busy: false });
    this.now = deps.now ?? (() => new Date());
    this.figure = new FigureLoop<LaneSpec, LaneResult>(
      (spec, scale) => deps.engine.renderLanes(spec, scale),
      {
        result: (result) => this.update({ result, error: null }),
        failed: (error) => this.update({ error }),
        rendering: (flag) => {
          this.rendering = flag;
          this.updateBusy();
        },
      },
      deps.devicePixelRatio,
    );
  }

  /** Reads an image through the engine; on success it replaces the held one with the suggested settings. */
  async importImage(name: string, bytes: Uint8Array): Promise<boolean> {
    this.update({ error: null });
    let answer: ImageAnswer;
    try {
      answer = (await this.busyWith(() => this.deps.engine.loadImage(name, bytes, this.deps.known.list()))) as ImageAnswer;
    } catch (e) {
      this.update({ error: message(e) });
      return false;
    }
    const { suggestion, ...image } = answer;
    const text = this.deps.text(IMPORT_LOG, [image.name, image.width, image.height, image.sha256]);
    const spec: LaneSpec = { ...suggestion, log: [this.entry(text)] };
    this.figure.clear();
    this.update({ image, spec, result: null, error: null });
    this.render();
    return true;
  }

  /**
   * Merges a change into the settings and logs it; a change of the setting the last entry
   * describes replaces that entry, so a dragged slider leaves one.
   */
  patch(changes: Partial<LaneSpec>, text: string): void {
    const spec = this.snapshot.spec;
    if (!spec) return;
    const separator = this.deps.lang === 'en' ? ': ' : '：';
    const next: LaneSpec = { ...spec, ...changes, log: mergeLog(spec.log, this.entry(text), separator) };
    this.update({ spec: next });
    this.render();
  }

  /** Forgets the image; an answer still under way is dropped. */
  close(): void {
    this.figure.clear();
    this.update({ image: null, spec: null, result: null, error: null });
  }

  private render(): void {
    const { image, spec } = this.snapshot;
    if (image && spec && !image.refused) this.figure.render(spec);
  }

  private entry(text: string): LogEntry {
    return { at: this.now().toISOString(), text };
  }

  private async busyWith<T>(run: () => Promise<T>): Promise<T> {
    this.pending++;
    this.updateBusy();
    try {
      return await run();
    } finally {
      this.pending--;
      this.updateBusy();
    }
  }

  private updateBusy() {
    const busy = this.pending > 0 || this.rendering;
    if (busy !== this.snapshot.busy) this.update({ busy });
  }
}
