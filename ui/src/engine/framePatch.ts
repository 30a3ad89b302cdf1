// Render answers of a session may carry only the tiles that changed since the frame the page
// holds ("patch"); the page lays them over a copy of that frame. Frames are never changed in
// place: the one on screen stays as it is.

/** The engine's answer says which of its frames it is; a patch names the frame it builds on. */
export interface FramePatch {
  base: number;
  tile: number;
  tiles: number[];
  pixels: Uint8Array;
}

/** A full frame as the page keeps it. */
export interface HeldFrame {
  id: number;
  width: number;
  height: number;
  rgba: Uint8Array;
}

/** Shown when an answer builds on a frame the page does not hold (the next render sends a whole one). */
export const FRAME_LOST = '预览帧与计算线程不同步，请再试一次';

/** The whole frame: the held one with the patch's tiles laid over it. Throws on a malformed patch. */
export function applyPatch(held: HeldFrame, width: number, height: number, patch: FramePatch): Uint8Array {
  if (patch.base !== held.id || width !== held.width || height !== held.height) throw new Error(FRAME_LOST);
  const { tile, tiles, pixels } = patch;
  if (!Number.isInteger(tile) || tile <= 0 || !(pixels instanceof Uint8Array)) throw new Error(FRAME_LOST);
  const columns = Math.ceil(width / tile);
  const count = columns * Math.ceil(height / tile);
  const out = held.rgba.slice();
  // Whole pixels as 32-bit words: rows of a few pixels copy faster word by word than through a
  // typed-array view per row (the answer's buffer is copied first if it is not word-aligned).
  if (pixels.length % 4 !== 0) throw new Error(FRAME_LOST);
  const source = pixels.byteOffset % 4 === 0 ? pixels : pixels.slice();
  const from = new Uint32Array(source.buffer, source.byteOffset, source.length / 4);
  const to = new Uint32Array(out.buffer, out.byteOffset, out.length / 4);
  let at = 0;
  for (const t of tiles) {
    if (!Number.isInteger(t) || t < 0 || t >= count) throw new Error(FRAME_LOST);
    const x0 = (t % columns) * tile;
    const y0 = Math.floor(t / columns) * tile;
    const rowPixels = Math.min(tile, width - x0);
    const rows = Math.min(tile, height - y0);
    if (at + rowPixels * rows > from.length) throw new Error(FRAME_LOST);
    for (let y = y0; y < y0 + rows; y++) {
      const row = y * width + x0;
      for (let k = 0; k < rowPixels; k++) to[row + k] = from[at++];
    }
  }
  if (at !== from.length) throw new Error(FRAME_LOST);
  return out;
}
