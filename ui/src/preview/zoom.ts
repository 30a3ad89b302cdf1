// The preview's display zoom and render scale: the figure fits the stage, is sharp on dense
// screens, and never grows beyond what a quick render can afford.

export const ZOOM_MIN = 0.2;
export const ZOOM_MAX = 2.5;
const ZOOM_GRID = 0.05;
/** Below this change of the fitting zoom, the zoom in use stays (no flicker at the edge). */
export const ZOOM_HYSTERESIS = 0.045;
export const PIXEL_BUDGET = 6_000_000;
export const SCALE_MIN = 0.2;
export const SCALE_MAX = 4;
/** The stage is the preview area less this margin on each axis. */
export const STAGE_MARGIN = 44;

export interface Size {
  width: number;
  height: number;
}

const clamp = (x: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, x));

/** The unrounded zoom that fits the natural size into the stage. */
export function fittingZoom(stage: Size, natural: Size): number {
  return clamp(Math.min(stage.width / natural.width, stage.height / natural.height), ZOOM_MIN, ZOOM_MAX);
}

/**
 * The display zoom: 1 before the first render or while the stage is unmeasured; otherwise the
 * fitting zoom on a 0.05 grid, unless the module is unchanged and the fit moved by less than
 * the hysteresis.
 */
export function displayZoom(stage: Size | null, natural: Size | null, inUse: number | null, sameModule: boolean): number {
  if (!stage || !natural || stage.width <= 0 || stage.height <= 0) return 1;
  const z = fittingZoom(stage, natural);
  if (sameModule && inUse !== null && Math.abs(z - inUse) < ZOOM_HYSTERESIS) return inUse;
  return clamp(Math.round(z / ZOOM_GRID) * ZOOM_GRID, ZOOM_MIN, ZOOM_MAX);
}

/** The render scale for a zoom: device pixels up to 2, within the pixel budget and [0.2, 4]. */
export function renderScale(zoom: number, devicePixelRatio: number, natural: Size | null): number {
  let s = zoom * Math.min(2, devicePixelRatio > 0 ? devicePixelRatio : 1);
  if (natural && natural.width > 0 && natural.height > 0) s = Math.min(s, Math.sqrt(PIXEL_BUDGET / (natural.width * natural.height)));
  return clamp(s, SCALE_MIN, SCALE_MAX);
}

/** Whether two scales differ by more than 6 % of the reference. */
export function scaleDiffers(a: number, reference: number): boolean {
  return Math.abs(a - reference) > 0.06 * reference;
}
