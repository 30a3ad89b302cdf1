import { beforeAll, describe, expect, it } from 'vitest';
import { catalogueOf, type Catalogue } from '../catalogue/catalogue';
import { loadTestCore } from '../core/testCore';
import type { CoreModule } from '../core/types';
import { EngineError, type RenderResult } from '../engine/EngineClient';
import { SimulationStore } from '../state/SimulationStore';
import { PreviewLoop, type PreviewClock } from './PreviewLoop';
import { displayZoom, renderScale } from './zoom';

let core: CoreModule;
let catalogue: Catalogue;
beforeAll(async () => {
  core = await loadTestCore();
  catalogue = catalogueOf(core);
});

const flush = () => new Promise((r) => setTimeout(r, 0));

interface Call {
  spec: unknown;
  scale: number;
  settle: (r: RenderResult | null | Error) => void;
}

class FakeRenderer {
  calls: Call[] = [];
  released: Uint8Array[] = [];
  release(rgba: Uint8Array) {
    this.released.push(rgba);
  }
  render(spec: unknown, scale: number) {
    return new Promise<RenderResult | null>((resolve, reject) => {
      this.calls.push({ spec, scale, settle: (r) => (r instanceof Error ? reject(r) : resolve(r)) });
    });
  }
}

/** A clock whose timers run only when the test advances it. */
class ManualClock implements PreviewClock {
  t = 0;
  private timers = new Map<number, { at: number; run: () => void }>();
  private next = 1;
  now = () => this.t;
  setTimeout = (run: () => void, ms: number) => {
    const id = this.next++;
    this.timers.set(id, { at: this.t + ms, run });
    return id;
  };
  clearTimeout = (id: unknown) => void this.timers.delete(id as number);
  advance(ms: number) {
    this.t += ms;
    for (const [id, timer] of [...this.timers]) {
      if (timer.at <= this.t) {
        this.timers.delete(id);
        timer.run();
      }
    }
  }
}

// A figure of natural size 400 × 300 rendered at the given scale, that took ms on the engine.
const figure = (scale: number, ms: number, check = 'C') =>
  ({
    width: Math.round(400 * scale),
    height: Math.round(300 * scale),
    rgba: new Uint8Array(4),
    scale,
    checkCode: check,
    timings: { total: ms },
  }) as unknown as RenderResult;

function setup(dpr = 1) {
  const sim = new SimulationStore({ catalogue, core, lang: 'zh' }, 'foundation');
  const renderer = new FakeRenderer();
  const clock = new ManualClock();
  const loop = new PreviewLoop(sim, renderer, () => dpr, clock);
  loop.start();
  return { sim, renderer, clock, loop };
}

describe('PreviewLoop', () => {
  it('keeps only the answer for the latest spec and puts the result without pixels into the store', async () => {
    const { sim, renderer, loop } = setup();
    expect(renderer.calls.map((c) => c.scale)).toEqual([0.5]); // no full render timed yet: half scale first
    expect(sim.snapshot.rendering).toBe(true);
    sim.setTab('results'); // no spec change, no render
    sim.setParam('spots', 3);
    renderer.calls[0].settle(figure(0.5, 10, 'old'));
    await flush();
    expect(loop.snapshot.image).toBeNull();
    renderer.calls[1].settle(figure(0.5, 10, 'new'));
    await flush();
    expect(loop.snapshot.image?.width).toBe(200);
    expect(sim.snapshot.result).toMatchObject({ checkCode: 'new' });
    expect(sim.snapshot.result).not.toHaveProperty('rgba');
    expect(sim.snapshot.rendering).toBe(true); // the full render is still to come
  });

  it('gives back the pixels it drops and those it no longer shows, never those on screen', async () => {
    const { sim, renderer, loop } = setup();
    sim.setParam('spots', 3);
    const dropped = figure(0.5, 10, 'old');
    renderer.calls[0].settle(dropped);
    await flush();
    expect(renderer.released).toEqual([dropped.rgba]);
    const first = figure(0.5, 10, 'a');
    renderer.calls[1].settle(first);
    await flush();
    expect(renderer.released).toEqual([dropped.rgba]);
    sim.setParam('spots', 4);
    const second = figure(0.5, 10, 'b');
    renderer.calls.at(-1)?.settle(second);
    await flush();
    expect(loop.snapshot.image?.rgba).toBe(second.rgba);
    expect(renderer.released).toEqual([dropped.rgba, first.rgba]);
  });

  it('renders slow figures at half scale first and in full after 160 ms of quiet; fast ones at once', async () => {
    const { sim, renderer, clock } = setup();
    renderer.calls[0].settle(figure(0.5, 5));
    await flush();
    clock.advance(160);
    expect(renderer.calls.map((c) => c.scale)).toEqual([0.5, 1]);
    renderer.calls[1].settle(figure(1, 200)); // a slow full render
    await flush();
    expect(sim.snapshot.rendering).toBe(false);

    sim.setParam('spots', 3);
    expect(renderer.calls.at(-1)?.scale).toBe(0.5);
    clock.advance(100);
    sim.setParam('spots', 4); // restarts the quiet period
    clock.advance(100);
    expect(renderer.calls.map((c) => c.scale)).toEqual([0.5, 1, 0.5, 0.5]);
    clock.advance(60);
    expect(renderer.calls.at(-1)).toMatchObject({ scale: 1, spec: sim.snapshot.spec });
    renderer.calls.at(-1)!.settle(figure(1, 50)); // now fast
    await flush();

    sim.setParam('spots', 5);
    expect(renderer.calls.at(-1)).toMatchObject({ scale: 1, spec: sim.snapshot.spec });
    clock.advance(1000);
    expect(renderer.calls).toHaveLength(6);
  });

  it('fits the stage, and renders once more when the answer came at a scale more than 6 % off', async () => {
    const { sim, renderer, loop, clock } = setup(2);
    renderer.calls[0].settle(figure(1, 5)); // half of zoom 1 × dpr 2
    await flush();
    loop.setStage({ width: 600, height: 600 }); // zoom 1.5: the delayed full render takes it
    expect(loop.snapshot).toMatchObject({ zoom: 1.5, displayWidth: 600 });
    clock.advance(160);
    expect(renderer.calls.at(-1)?.scale).toBe(3);
    loop.setStage({ width: 601, height: 600.5 }); // below 2 px: ignored
    loop.setStage({ width: 400, height: 400 }); // zoom 1 while the render at 3 runs
    renderer.calls[1].settle(figure(3, 20));
    await flush();
    expect(renderer.calls.map((c) => c.scale)).toEqual([1, 3, 2]);
    expect(sim.snapshot.rendering).toBe(true);
    renderer.calls[2].settle(figure(2, 20));
    await flush();
    expect(renderer.calls).toHaveLength(3);
    expect(sim.snapshot.rendering).toBe(false);
    expect(loop.snapshot.displayWidth).toBe(400);
  });

  it('keeps the natural size of the last full render when a quick one comes out of proportion', async () => {
    const { sim, renderer, loop, clock } = setup();
    loop.setStage({ width: 800, height: 600 });
    renderer.calls[0].settle(figure(0.5, 5));
    await flush();
    clock.advance(160);
    renderer.calls[1].settle(figure(2, 200)); // full and slow: zoom 2, 800 px wide
    await flush();
    expect(loop.snapshot).toMatchObject({ zoom: 2, displayWidth: 800 });
    sim.setParam('spots', 3);
    const quick = { ...figure(1, 5), width: 230, height: 150 } as RenderResult; // 460 × 300 at scale 1
    renderer.calls.at(-1)!.settle(quick);
    await flush();
    expect(loop.snapshot).toMatchObject({ zoom: 2, displayWidth: 800 });
    expect(loop.snapshot.image?.width).toBe(230);
  });

  it('shows a failed render as the render error and keeps the last result', async () => {
    const { sim, renderer, clock } = setup();
    renderer.calls[0].settle(null); // superseded: nothing happens
    await flush();
    clock.advance(160);
    renderer.calls[1].settle(figure(1, 10, 'good'));
    await flush();
    sim.setParam('spots', 4);
    renderer.calls[2].settle(new EngineError('模块尚未实现：foundation'));
    await flush();
    expect(sim.snapshot).toMatchObject({ rendering: false, result: { checkCode: 'good' }, renderError: '模块尚未实现：foundation' });
  });
});

describe('zoom and scale', () => {
  const natural = { width: 400, height: 300 };
  it.each([
    [null, natural, null, 1],
    [{ width: 800, height: 900 }, null, null, 1],
    [{ width: 800, height: 900 }, natural, null, 2],
    [{ width: 5000, height: 5000 }, natural, null, 2.5],
    [{ width: 50, height: 50 }, natural, null, 0.2],
    [{ width: 430, height: 900 }, natural, null, 1.05], // 1.075 on the 0.05 grid
    [{ width: 415, height: 900 }, natural, 1, 1], // 1.0375 is within the hysteresis
    [{ width: 420, height: 900 }, natural, 1, 1.05],
  ])('stage %j, natural %j, in use %j → %j', (stage, nat, inUse, zoom) => {
    expect(displayZoom(stage, nat, inUse, true)).toBeCloseTo(zoom, 10);
  });

  it('ignores the hysteresis after a module change', () => {
    expect(displayZoom({ width: 415, height: 900 }, natural, 1, false)).toBeCloseTo(1.05, 10);
  });

  it.each([
    [1, 1, natural, 1],
    [1.5, 3, natural, 3], // device pixels up to 2
    [2.5, 2, natural, 4], // never beyond 4
    [0.05, 1, natural, 0.2],
    [2, 2, { width: 2000, height: 1500 }, Math.sqrt(2)], // 6,000,000 pixels at most
  ])('zoom %j at dpr %j → scale %j', (zoom, dpr, nat, scale) => {
    expect(renderScale(zoom, dpr, nat)).toBeCloseTo(scale, 10);
  });
});
