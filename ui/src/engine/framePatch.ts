// Render answers of a session may carry only the tiles that changed since the frame the page
// holds ("patch"); the page lays them over a copy of that frame. Frames are never changed in
// place while anyone shows them; buffers that nobody shows any more take later frames, since
// a fresh megabyte-sized buffer costs the browser more than the whole patch.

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

/**
 * The whole frame: the held one with the patch's tiles laid over it, written into `into` when
 * that is a word-aligned buffer of the frame's size. Throws on a malformed patch.
 */
export function applyPatch(held: HeldFrame, width: number, height: number, patch: FramePatch, into?: Uint8Array): Uint8Array {
  if (patch.base !== held.id || width !== held.width || height !== held.height) throw new Error(FRAME_LOST);
  const { tile, tiles, pixels } = patch;
  if (!Number.isInteger(tile) || tile <= 0 || !(pixels instanceof Uint8Array)) throw new Error(FRAME_LOST);
  const columns = Math.ceil(width / tile);
  const count = columns * Math.ceil(height / tile);
  let out: Uint8Array;
  if (into && into.length === held.rgba.length && into.byteOffset % 4 === 0 && into !== held.rgba) {
    out = into;
    out.set(held.rgba);
  } else {
    out = held.rgba.slice();
  }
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

/** The frames of one render kind: the one the engine builds on next, and buffers to reuse. */
export class FrameLane {
  private held: HeldFrame | null = null;
  // Pixels handed to callers and not given back; weak, so pixels never given back just go.
  private lent = new WeakSet<Uint8Array>();
  private readonly spare: Uint8Array[] = [];

  /** The frame to name as the base of the next request. */
  get base(): number | undefined {
    return this.held?.id;
  }

  /** Takes in an answer's frame and returns its whole pixels (the patch laid over the held frame). */
  take(id: number, width: number, height: number, rgba: unknown, patch: FramePatch | undefined): Uint8Array | undefined {
    const previous = this.held;
    this.held = null;
    let pixels = rgba instanceof Uint8Array ? rgba : undefined;
    try {
      if (patch !== undefined) {
        if (!previous) throw new Error(FRAME_LOST);
        pixels = applyPatch(previous, width, height, patch, this.spareOf(previous.rgba.length));
      }
    } finally {
      if (previous) this.retire(previous.rgba);
    }
    if (pixels) {
      this.held = { id, width, height, rgba: pixels };
      this.lent.add(pixels);
    }
    return pixels;
  }

  /** The caller shows these pixels no more: their buffer may take a later frame. */
  release(rgba: Uint8Array): void {
    if (!this.lent.delete(rgba)) return;
    if (this.held?.rgba !== rgba) this.keepSpare(rgba);
  }

  private retire(rgba: Uint8Array): void {
    if (!this.lent.has(rgba)) this.keepSpare(rgba);
  }

  private keepSpare(rgba: Uint8Array): void {
    if (rgba.byteOffset % 4 === 0 && this.spare.length < 2 && !this.spare.includes(rgba)) this.spare.push(rgba);
  }

  private spareOf(length: number): Uint8Array | undefined {
    const i = this.spare.findIndex((b) => b.length === length);
    return i < 0 ? undefined : this.spare.splice(i, 1)[0];
  }
}
