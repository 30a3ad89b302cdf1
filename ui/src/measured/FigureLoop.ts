// The render loop of the measured track's figures (table analysis, lane quantification) and of
// the board: every request carries a sequence number and only the latest answer (or error)
// counts; the first render of a source is at its first scale, later ones at the scale that
// fits the stage; an answer whose scale strays from the one its own size calls for is rendered
// once more. Holds the pixels, which the stores keep out of their results.
import type { PreviewImage } from '../preview/PreviewLoop';
import { renderScale, ZOOM_MAX, ZOOM_MIN, type Size } from '../preview/zoom';
import { Store } from '../state/Store';

const ZOOM_GRID = 0.05;
/** An answer further than this from the wanted scale is rendered again, once. */
export const SCALE_TOLERANCE = 0.04;
/** Stage changes below this many pixels on both axes are ignored. */
const RESIZE_EPSILON = 2;

/** A render request; null when a newer render of the same kind superseded it before it ran. */
export type FigureRenderer = (spec: unknown, scale: number) => Promise<unknown>;

/** What every figure answer holds besides its pixels. */
export interface FigureSummary {
  width: number;
  height: number;
  scale: number;
}

/** Where the loop reports: the store. */
export interface FigureSink<R> {
  result(result: R): void;
  failed(message: string): void;
  rendering(flag: boolean): void;
}

/** How a kind of figure differs from the measured ones. */
export interface FigureOptions<R> {
  /** The scale of a source's first render (its natural size is unknown until then). */
  firstScale?: number;
  /** False for an answer with nothing to show: the preview is cleared instead. */
  drawable?: (answer: R) => boolean;
}

export interface FigureState {
  image: PreviewImage | null;
  /** The figure's width on screen in CSS pixels (0 before the first answer). */
  displayWidth: number;
  zoom: number;
}

const clamp = (x: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, x));

/** The display zoom: the fit of the natural size into the stage on a 0.05 grid; 1 while either is unknown. */
export function measuredZoom(stage: Size | null, natural: Size | null): number {
  if (!stage || !natural || stage.width <= 0 || stage.height <= 0 || natural.width <= 0 || natural.height <= 0) return 1;
  const z = clamp(Math.min(stage.width / natural.width, stage.height / natural.height), ZOOM_MIN, ZOOM_MAX);
  return clamp(Math.round(z / ZOOM_GRID) * ZOOM_GRID, ZOOM_MIN, ZOOM_MAX);
}

export function scaleStrays(scale: number, wanted: number): boolean {
  return Math.abs(scale - wanted) > SCALE_TOLERANCE * wanted;
}

export class FigureLoop<S, R extends FigureSummary> extends Store<FigureState> {
  private seq = 0;
  private spec: S | null = null;
  private natural: Size | null = null;
  private stage: Size | null = null;
  private repeatedFor: S | null = null;

  constructor(
    private readonly renderer: FigureRenderer,
    private readonly sink: FigureSink<R>,
    private readonly devicePixelRatio: () => number = () => globalThis.devicePixelRatio ?? 1,
    private readonly options: FigureOptions<R> = {},
  ) {
    super({ image: null, displayWidth: 0, zoom: 1 });
  }

  /** Forgets the figure of the previous source; answers still under way are dropped. */
  clear(): void {
    this.seq++;
    this.spec = null;
    this.natural = null;
    this.repeatedFor = null;
    this.update({ image: null, displayWidth: 0, zoom: 1 });
    this.sink.rendering(false);
  }

  /** Renders a spec of the current source; the first render of a source is at the first scale. */
  render(spec: S): void {
    this.spec = spec;
    this.repeatedFor = null;
    void this.request(spec, this.natural ? this.scale() : (this.options.firstScale ?? 1));
  }

  /** The stage: the figure area less its margin. A size that calls for another scale renders again. */
  setStage(stage: Size): void {
    const old = this.stage;
    if (old && Math.abs(old.width - stage.width) < RESIZE_EPSILON && Math.abs(old.height - stage.height) < RESIZE_EPSILON) return;
    this.stage = stage;
    this.redisplay();
    const shown = this.snapshot.image;
    if (this.spec && this.natural && shown && scaleStrays(shown.scale, this.scale())) {
      this.repeatedFor = null;
      void this.request(this.spec, this.scale());
    }
  }

  /** The render scale for the current stage and natural size. */
  scale(): number {
    return renderScale(measuredZoom(this.stage, this.natural), this.devicePixelRatio(), this.natural);
  }

  private async request(spec: S, scale: number): Promise<void> {
    const seq = ++this.seq;
    this.sink.rendering(true);
    let answer: (R & { rgba: Uint8Array }) | null;
    try {
      answer = (await this.renderer(spec, scale)) as (R & { rgba: Uint8Array }) | null;
    } catch (e) {
      if (seq !== this.seq) return;
      this.sink.failed(e instanceof Error ? e.message : String(e));
      this.sink.rendering(false);
      return;
    }
    if (seq !== this.seq || answer === null) return;
    const { rgba, ...summary } = answer;
    if (this.options.drawable && !this.options.drawable(summary as unknown as R)) {
      this.natural = null;
      this.update({ image: null, displayWidth: 0, zoom: 1 });
      this.sink.result(summary as unknown as R);
      this.sink.rendering(false);
      return;
    }
    this.natural = { width: answer.width / answer.scale, height: answer.height / answer.scale };
    this.update({ image: { width: answer.width, height: answer.height, rgba, scale: answer.scale } });
    this.redisplay();
    this.sink.result(summary as unknown as R);
    const wanted = this.scale();
    if (this.repeatedFor !== spec && scaleStrays(answer.scale, wanted)) {
      this.repeatedFor = spec;
      void this.request(spec, wanted);
      return;
    }
    this.sink.rendering(false);
  }

  private redisplay(): void {
    const zoom = measuredZoom(this.stage, this.natural);
    this.update({ zoom, displayWidth: this.natural ? this.natural.width * zoom : 0 });
  }
}
