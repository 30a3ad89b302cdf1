// The preview loop: every new spec of the simulation store is rendered by the engine; answers
// for a spec that is no longer current are dropped. Holds the pixels of the last preview,
// which the store keeps out of its result.
import type { RenderResult } from '../engine/EngineClient';
import type { FigureSpec } from '../spec/figureSpec';
import type { SimulationStore } from './SimulationStore';
import { Store } from './Store';

export interface PreviewImage {
  width: number;
  height: number;
  rgba: Uint8Array;
  scale: number;
}

export interface PreviewRenderer {
  render(spec: unknown, scale: number): Promise<RenderResult | null>;
}

export class PreviewLoop extends Store<{ image: PreviewImage | null }> {
  private renderedSpec: FigureSpec | null = null;

  constructor(
    private readonly sim: SimulationStore,
    private readonly renderer: PreviewRenderer,
    private readonly scale = 1,
  ) {
    super({ image: null });
  }

  /** Renders the current spec and every later one; returns the stop function. */
  start(): () => void {
    const onChange = () => {
      const spec = this.sim.snapshot.spec;
      if (spec !== this.renderedSpec) void this.renderSpec(spec);
    };
    const stop = this.sim.subscribe(onChange);
    onChange();
    return stop;
  }

  private async renderSpec(spec: FigureSpec): Promise<void> {
    this.renderedSpec = spec;
    this.sim.setRendering(true);
    try {
      const result = await this.renderer.render(spec, this.scale);
      if (result === null || this.sim.snapshot.spec !== spec) return; // superseded
      const { rgba, ...summary } = result;
      this.update({ image: { width: result.width, height: result.height, rgba, scale: result.scale } });
      this.sim.setResult(summary, null);
      this.sim.setRendering(false);
    } catch (e) {
      if (this.sim.snapshot.spec !== spec) return;
      this.sim.setResult(null, e instanceof Error ? e.message : String(e));
      this.sim.setRendering(false);
    }
  }
}
