import { beforeAll, describe, expect, it } from 'vitest';
import { catalogueOf, type Catalogue } from '../catalogue/catalogue';
import { loadTestCore } from '../core/testCore';
import type { CoreModule } from '../core/types';
import { EngineError, type RenderResult } from '../engine/EngineClient';
import { PreviewLoop } from './PreviewLoop';
import { SimulationStore } from './SimulationStore';

let core: CoreModule;
let catalogue: Catalogue;
beforeAll(async () => {
  core = await loadTestCore();
  catalogue = catalogueOf(core);
});

const flush = () => new Promise((r) => setTimeout(r, 0));

class FakeRenderer {
  calls: { spec: unknown; settle: (r: RenderResult | null | Error) => void }[] = [];
  render(spec: unknown) {
    return new Promise<RenderResult | null>((resolve, reject) => {
      this.calls.push({ spec, settle: (r) => (r instanceof Error ? reject(r) : resolve(r)) });
    });
  }
}

const frame = (width: number) => ({ width, height: 1, rgba: new Uint8Array(width * 4), scale: 1, checkCode: `C${width}` }) as unknown as RenderResult;

describe('PreviewLoop', () => {
  it('renders each new spec and keeps only the answer for the current one', async () => {
    const sim = new SimulationStore({ catalogue, core, lang: 'zh' }, 'foundation');
    const renderer = new FakeRenderer();
    const loop = new PreviewLoop(sim, renderer);
    loop.start();
    expect(renderer.calls).toHaveLength(1);
    expect(sim.snapshot.rendering).toBe(true);
    sim.setTab('results'); // no spec change, no render
    sim.setParam('spots', 3);
    expect(renderer.calls).toHaveLength(2);

    renderer.calls[0].settle(frame(10)); // for an old spec: dropped
    await flush();
    expect(loop.snapshot.image).toBeNull();
    expect(sim.snapshot.rendering).toBe(true);

    renderer.calls[1].settle(frame(20));
    await flush();
    expect(loop.snapshot.image?.width).toBe(20);
    expect(sim.snapshot.result).toMatchObject({ width: 20, checkCode: 'C20' });
    expect(sim.snapshot.result).not.toHaveProperty('rgba');
    expect(sim.snapshot.rendering).toBe(false);
  });

  it('shows a failed render as the render error, and a superseded one as nothing', async () => {
    const sim = new SimulationStore({ catalogue, core, lang: 'zh' }, 'foundation');
    const renderer = new FakeRenderer();
    const loop = new PreviewLoop(sim, renderer);
    loop.start();
    renderer.calls[0].settle(null);
    await flush();
    expect(sim.snapshot.rendering).toBe(true);
    sim.setParam('spots', 4);
    renderer.calls[1].settle(new EngineError('模块尚未实现：foundation'));
    await flush();
    expect(sim.snapshot).toMatchObject({ rendering: false, result: null, renderError: '模块尚未实现：foundation' });
  });
});
