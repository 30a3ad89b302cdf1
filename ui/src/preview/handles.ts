// Drag handles over the preview: where each sits, what value a pointer height means, and the
// drag itself, which restates the whole drag against the parameters of its pointer-down once
// per display frame (the latest position wins).
import type { RenderSummary } from '../state/SimulationStore';

/** A drag target of the render answer, in render pixels. */
export interface Handle {
  kind: 'mean' | 'point';
  group: number;
  index: number;
  x: number;
  y: number;
  rx: number;
  ry: number;
  locked?: boolean;
  value: number;
  factor: number;
  axis: { y0: number; y1: number; v0: number; v1: number; log: boolean };
}

export const LOCKED_HANDLE = '该数据点或分组已锁定，请先在数据表或分组设置中解锁';

export function handlesOf(result: RenderSummary | null): Handle[] {
  return (result?.handles ?? []) as Handle[];
}

/** The handle's box in percent of the rendered image. */
export function handleBox(h: Handle, width: number, height: number) {
  return {
    left: ((h.x - h.rx) / width) * 100,
    top: ((h.y - h.ry) / height) * 100,
    width: ((2 * h.rx) / width) * 100,
    height: ((2 * h.ry) / height) * 100,
  };
}

/**
 * The value at a pointer row: row is the pointer's height in render pixels; linear between the
 * axis rows, log-linear on a log axis, and divided by the display factor when there is one.
 */
export function valueAtRow(h: Handle, row: number): number {
  const { y0, y1, v0, v1, log } = h.axis;
  const s = (y0 - row) / (y0 - y1);
  const v = log ? Math.exp(Math.log(v0) + s * (Math.log(v1) - Math.log(v0))) : v0 + s * (v1 - v0);
  return h.factor !== 0 ? v / h.factor : v;
}

/** The pointer row in render pixels from its client y over the displayed image. */
export function pointerRow(clientY: number, boxTop: number, boxHeight: number, renderHeight: number): number {
  return ((clientY - boxTop) / boxHeight) * renderHeight;
}

export function dragEdit(h: Handle, value: number): Record<string, unknown> {
  return h.kind === 'mean'
    ? { kind: 'mean', group: h.group, value, was: h.value }
    : { kind: 'point', group: h.group, index: h.index, value, was: h.value };
}

/** One drag of one handle. */
export class HandleDrag {
  private pending: number | null = null;
  private scheduled = false;
  private ended = false;

  constructor(
    readonly handle: Handle,
    /** The parameters at pointer-down: every frame's edit applies to these. */
    private readonly base: Record<string, unknown>,
    private readonly apply: (edit: Record<string, unknown>, base: Record<string, unknown>) => void,
    private readonly nextFrame: (run: () => void) => void = (run) => requestAnimationFrame(run),
  ) {}

  /** A new pointer value; sent with the next display frame. */
  move(value: number): void {
    if (this.ended) return;
    this.pending = value;
    if (this.scheduled) return;
    this.scheduled = true;
    this.nextFrame(() => {
      this.scheduled = false;
      this.send();
    });
  }

  /** Release: the last position is sent at once; later frames send nothing. */
  end(): void {
    this.send();
    this.ended = true;
  }

  private send(): void {
    if (this.ended || this.pending === null) return;
    const value = this.pending;
    this.pending = null;
    this.apply(dragEdit(this.handle, value), this.base);
  }
}
