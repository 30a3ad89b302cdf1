// The live preview loop: every new spec of the simulation store is rendered by the engine at a
// scale that fits the stage; slow figures get a half-scale image first and the full one after
// a quiet moment; answers for a spec that is no longer the latest are dropped. Holds the pixels
// of the preview, which the store keeps out of its result.
import type { RenderResult } from '../engine/EngineClient';
import type { FigureSpec } from '../spec/figureSpec';
import type { SimulationStore } from '../state/SimulationStore';
import { Store } from '../state/Store';
import { displayZoom, renderScale, scaleDiffers, SCALE_MIN, type Size } from './zoom';

/** A full render that took longer than this is preceded by a half-scale one. */
export const QUICK_THRESHOLD_MS = 70;
/** The full render of a slow figure waits this long after the last change. */
export const QUIET_MS = 160;
/** Stage changes below this many pixels on both axes are ignored. */
const RESIZE_EPSILON = 2;

export interface PreviewImage {
  width: number;
  height: number;
  rgba: Uint8Array;
  scale: number;
}

export interface PreviewState {
  image: PreviewImage | null;
  /** The figure's size in CSS pixels on screen. */
  displayWidth: number;
  zoom: number;
}

export interface PreviewRenderer {
  render(spec: unknown, scale: number): Promise<RenderResult | null>;
  /** The preview shows these pixels no more. */
  release?(rgba: Uint8Array): void;
}

export interface PreviewClock {
  now(): number;
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(timer: unknown): void;
}

const realClock: PreviewClock = {
  now: () => performance.now(),
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (timer) => clearTimeout(timer as ReturnType<typeof setTimeout>),
};

interface Natural extends Size {
  moduleId: string;
  viewMode: string | undefined;
}

export class PreviewLoop extends Store<PreviewState> {
  private latest: FigureSpec | null = null;
  private lastFullMs = Infinity;
  private lastFullSpec: FigureSpec | null = null;
  private stage: Size | null = null;
  private natural: Natural | null = null;
  private zoomInUse: number | null = null;
  private delayed: unknown = null;
  private rerendered: FigureSpec | null = null;
  private outstanding: { spec: FigureSpec; scale: number } | null = null;

  constructor(
    private readonly sim: SimulationStore,
    private readonly renderer: PreviewRenderer,
    private readonly devicePixelRatio: () => number = () => globalThis.devicePixelRatio ?? 1,
    private readonly clock: PreviewClock = realClock,
  ) {
    super({ image: null, displayWidth: 0, zoom: 1 });
  }

  /** Renders the current spec and every later one; returns the stop function. */
  start(): () => void {
    const onChange = () => {
      const spec = this.sim.snapshot.spec;
      if (spec !== this.latest) this.specChanged(spec);
    };
    const stop = this.sim.subscribe(onChange);
    onChange();
    return () => {
      stop();
      this.cancelDelayed();
    };
  }

  /** The stage: the preview area's inner size less the margin on each axis. */
  setStage(stage: Size): void {
    const old = this.stage;
    if (old && Math.abs(old.width - stage.width) < RESIZE_EPSILON && Math.abs(old.height - stage.height) < RESIZE_EPSILON) return;
    this.stage = stage;
    const before = this.scale();
    if (this.natural) this.zoomInUse = this.zoom(true);
    const after = this.scale();
    this.redisplay();
    const latest = this.latest;
    if (!latest || this.delayed !== null) return; // the waiting full render takes the new size
    const needed = !this.snapshot.image || this.lastFullSpec !== latest || scaleDiffers(before, Math.max(SCALE_MIN, after));
    const asked = this.outstanding;
    if (needed && !(asked && asked.spec === latest && !scaleDiffers(asked.scale, after))) void this.request(latest, after, true);
  }

  private zoom(sameModule: boolean): number {
    return displayZoom(this.stage, this.natural, this.zoomInUse, sameModule);
  }

  private scale(): number {
    return renderScale(this.zoomInUse ?? this.zoom(true), this.devicePixelRatio(), this.natural);
  }

  private specChanged(spec: FigureSpec): void {
    const shown = this.natural;
    const sameFigure = shown !== null && shown.moduleId === spec.moduleId && shown.viewMode === spec.viewMode;
    if (!sameFigure) this.natural = null;
    this.latest = spec;
    this.sim.setRendering(true);
    this.cancelDelayed();
    const s = this.scale();
    if (this.lastFullMs <= QUICK_THRESHOLD_MS) {
      void this.request(spec, s, true);
      return;
    }
    void this.request(spec, s / 2, false);
    this.delayed = this.clock.setTimeout(() => {
      this.delayed = null;
      if (this.latest === spec) void this.request(spec, this.scale(), true);
    }, QUIET_MS);
  }

  private cancelDelayed(): void {
    if (this.delayed !== null) this.clock.clearTimeout(this.delayed);
    this.delayed = null;
  }

  private async request(spec: FigureSpec, scale: number, full: boolean): Promise<void> {
    const started = this.clock.now();
    const asked = { spec, scale };
    this.outstanding = asked;
    let result: RenderResult | null;
    try {
      result = await this.renderer.render(spec, scale);
    } catch (e) {
      if (this.outstanding === asked) this.outstanding = null;
      if (this.latest !== spec) return;
      this.sim.setResult(this.sim.snapshot.result, e instanceof Error ? e.message : String(e));
      this.sim.setRendering(false);
      return;
    }
    if (this.outstanding === asked) this.outstanding = null;
    if (result === null) return; // superseded before it ran
    if (this.latest !== spec) {
      this.renderer.release?.(result.rgba); // superseded while it ran
      return;
    }
    const { rgba, ...summary } = result;
    const sameModule = this.natural?.moduleId === spec.moduleId;
    // A quick render's size can stray from the figure's (fonts and lines have floors at small
    // scales): it gives the natural size only while no full render of this figure has.
    if (full || !this.natural) {
      this.natural = { width: result.width / result.scale, height: result.height / result.scale, moduleId: spec.moduleId, viewMode: spec.viewMode };
      this.zoomInUse = this.zoom(sameModule);
    }
    const shown = this.snapshot.image;
    this.update({ image: { width: result.width, height: result.height, rgba, scale: result.scale } });
    if (shown && shown.rgba !== rgba) this.renderer.release?.(shown.rgba);
    this.redisplay();
    this.sim.setResult(summary, null);
    if (!full) return;
    this.lastFullMs = result.timings?.total ?? this.clock.now() - started;
    this.lastFullSpec = spec;
    const s = this.scale();
    const waiting = this.outstanding;
    if (waiting && waiting.spec === spec && !scaleDiffers(waiting.scale, s)) return; // a render at s is on its way
    if (this.rerendered !== spec && scaleDiffers(result.scale, s)) {
      this.rerendered = spec;
      void this.request(spec, s, true);
      return;
    }
    this.sim.setRendering(false);
  }

  private redisplay(): void {
    const zoom = this.zoomInUse ?? 1;
    const width = this.natural ? this.natural.width * zoom : (this.snapshot.image?.width ?? 0);
    this.update({ displayWidth: width, zoom });
  }
}
