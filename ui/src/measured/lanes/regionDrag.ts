// Regions dragged on the figure: the image's place in the figure in percent, and a region
// moved or resized by a pointer offset given as fractions of the image size.
import type { LaneRegion, PixelBox } from './laneSpec';

export type DragMode = 'move' | 'resize';

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const round4 = (v: number) => Number(v.toFixed(4));

/** The image box as CSS percentages of the figure. */
export function boxPercent(box: PixelBox, width: number, height: number) {
  return { left: (100 * box.x) / width, top: (100 * box.y) / height, width: (100 * box.width) / width, height: (100 * box.height) / height };
}

/** Moving keeps the size and the region inside the image; resizing keeps the top-left corner. */
export function draggedRegion(start: LaneRegion, mode: DragMode, dx: number, dy: number): LaneRegion {
  if (mode === 'move') {
    return {
      ...start,
      x: round4(clamp(start.x + dx, 0, Math.max(0, 1 - start.w))),
      y: round4(clamp(start.y + dy, 0, Math.max(0, 1 - start.h))),
    };
  }
  return {
    ...start,
    w: round4(clamp(start.w + dx, 0.02, Math.max(0.02, 1 - start.x))),
    h: round4(clamp(start.h + dy, 0.01, Math.max(0.01, 1 - start.y))),
  };
}
