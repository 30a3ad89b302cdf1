import { describe, expect, it } from 'vitest';
import { applyPatch, FRAME_LOST, FrameLane, type HeldFrame } from './framePatch';

// 5 × 3 pixels in tiles of 2: a 3 × 2 grid whose right column and bottom row are clipped.
const width = 5;
const height = 3;
const held: HeldFrame = { id: 4, width, height, rgba: new Uint8Array(width * height * 4) };
const px = (...values: number[]) => new Uint8Array(values.flatMap((v) => [v, v, v, 255]));
const pixelAt = (rgba: Uint8Array, x: number, y: number) => rgba[(y * width + x) * 4];

describe('applyPatch', () => {
  it('lays each tile, clipped at the edges, over a copy of the held frame', () => {
    // tile 2 is the clipped 1 × 2 column at x 4; tile 3 the clipped 2 × 1 row at y 2
    const out = applyPatch(held, width, height, { base: 4, tile: 2, tiles: [2, 3], pixels: px(1, 2, 3, 4) });
    expect([pixelAt(out, 4, 0), pixelAt(out, 4, 1), pixelAt(out, 0, 2), pixelAt(out, 1, 2)]).toEqual([1, 2, 3, 4]);
    expect(pixelAt(out, 2, 2)).toBe(0);
    expect(held.rgba.every((v) => v === 0)).toBe(true);
  });

  it.each([
    ['another base', { base: 3, tiles: [2], pixels: px(1, 2) }],
    ['a tile outside the grid', { base: 4, tiles: [6], pixels: px(1) }],
    ['too few pixels', { base: 4, tiles: [0], pixels: px(1, 2, 3) }],
    ['pixels left over', { base: 4, tiles: [2], pixels: px(1, 2, 3) }],
  ])('refuses %s', (_, patch) => {
    expect(() => applyPatch(held, width, height, { tile: 2, ...patch })).toThrow(FRAME_LOST);
  });

  it('refuses a frame of another size', () => {
    expect(() => applyPatch(held, width + 1, height, { base: 4, tile: 2, tiles: [], pixels: px() })).toThrow(FRAME_LOST);
  });
});

describe('FrameLane', () => {
  const whole = (fill: number) => new Uint8Array(width * height * 4).fill(fill);
  const patchOf = (base: number, value: number) => ({ base, tile: 2, tiles: [0], pixels: px(value, value, value, value) });

  it('builds each patch on the frame before it and reuses only buffers nobody shows', () => {
    const lane = new FrameLane();
    const a = lane.take(1, width, height, whole(1), undefined)!;
    expect(lane.base).toBe(1);
    const b = lane.take(2, width, height, undefined, patchOf(1, 7))!;
    expect([pixelAt(b, 0, 0), pixelAt(b, 4, 2)]).toEqual([7, 1]);
    expect(pixelAt(a, 0, 0)).toBe(1); // a is still shown: untouched
    // a is given back while b is held: the next patch may be written into a's buffer
    lane.release(a);
    const c = lane.take(3, width, height, undefined, patchOf(2, 9))!;
    expect(c).toBe(a);
    expect([pixelAt(c, 0, 0), pixelAt(c, 1, 1), pixelAt(b, 0, 0)]).toEqual([9, 9, 7]);
    // b is neither held nor given back: never reused; released twice it is still spare once
    lane.release(c);
    lane.release(c);
    const d = lane.take(4, width, height, undefined, patchOf(3, 5))!;
    expect(d).not.toBe(b);
    expect(d).not.toBe(c);
    const e = lane.take(5, width, height, undefined, patchOf(4, 6))!;
    expect(e).toBe(c);
    expect(pixelAt(d, 0, 0)).toBe(5);
  });

  it('loses its base on a patch it cannot lay', () => {
    const lane = new FrameLane();
    lane.take(1, width, height, whole(1), undefined);
    expect(() => lane.take(2, width, height, undefined, patchOf(9, 1))).toThrow(FRAME_LOST);
    expect(lane.base).toBeUndefined();
  });
});
