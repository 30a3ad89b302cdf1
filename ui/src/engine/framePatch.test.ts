import { describe, expect, it } from 'vitest';
import { applyPatch, FRAME_LOST, type HeldFrame } from './framePatch';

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
