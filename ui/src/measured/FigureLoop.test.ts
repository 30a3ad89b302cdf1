import { describe, expect, it } from 'vitest';
import { FigureLoop, measuredZoom, scaleStrays } from './FigureLoop';
import { freshSpec, type MeasuredResult } from './measuredSpec';

const flush = () => new Promise((r) => setTimeout(r, 0));

describe('measured scale', () => {
  it.each([
    // stage, natural, device pixel ratio → zoom, scale
    [null, { width: 800, height: 600 }, 1, 1, 1],
    [{ width: 400, height: 600 }, { width: 800, height: 600 }, 1, 0.5, 0.5],
    [{ width: 400, height: 600 }, { width: 800, height: 600 }, 3, 0.5, 1], // at most 2 device pixels
    [{ width: 5000, height: 5000 }, { width: 800, height: 600 }, 1, 2.5, 2.5],
    [{ width: 50, height: 50 }, { width: 800, height: 600 }, 1, 0.2, 0.2],
    [{ width: 623, height: 1000 }, { width: 1000, height: 800 }, 1, 0.6, 0.6], // 0.623 on the 0.05 grid
    [null, { width: 3000, height: 2500 }, 2, 1, Math.sqrt(6_000_000 / 7_500_000)], // pixel cap
    [{ width: 9000, height: 9000 }, { width: 500, height: 400 }, 2, 2.5, 4], // clamped to 4
  ])('stage %j, natural %j, ratio %d: zoom %d, scale %d', async (stage, natural, dpr, zoom, scale) => {
    expect(measuredZoom(stage, natural)).toBeCloseTo(zoom, 10);
    // the natural size is learnt from an answer (here always at scale 1)
    const renderer = async () => ({ ...natural, scale: 1, rgba: new Uint8Array(4) });
    const figure = new FigureLoop(renderer, { result() {}, failed() {}, rendering() {} }, () => dpr);
    figure.render(freshSpec('a'.repeat(64)));
    await flush();
    if (stage) figure.setStage(stage);
    expect(figure.scale()).toBeCloseTo(scale, 10);
  });

  it.each([
    [1.039, 1, false],
    [1.041, 1, true],
    [0.961, 1, false],
    [0.95, 1, true],
  ])('an answer at %d for %d strays: %s', (scale, wanted, strays) => {
    expect(scaleStrays(scale, wanted)).toBe(strays);
  });
});

describe('stage changes', () => {
  it('render again when they call for another scale, and only then', async () => {
    const asked: number[] = [];
    const pending: ((a: unknown) => void)[] = [];
    const figure = new FigureLoop(
      (_spec, scale) => {
        asked.push(scale);
        return new Promise((resolve) => pending.push(resolve));
      },
      { result() {}, failed() {}, rendering() {} },
      () => 1,
    );
    const spec = freshSpec('a'.repeat(64));
    const answer = (scale: number) => ({ width: 800 * scale, height: 600 * scale, scale, rgba: new Uint8Array(4), spec }) as unknown as MeasuredResult;
    figure.render(spec);
    pending[0](answer(1));
    await flush();
    expect(asked).toEqual([1]);
    figure.setStage({ width: 400, height: 600 });
    expect(asked).toEqual([1, 0.5]);
    expect(figure.snapshot.displayWidth).toBe(400);
    pending[1](answer(0.5));
    await flush();
    figure.setStage({ width: 410, height: 600 }); // still zoom 0.5
    expect(asked).toEqual([1, 0.5]);
  });
});
