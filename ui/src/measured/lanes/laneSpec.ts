// The lane quantification as the page holds it: the settings record sent with every lane
// request (the engine normalises it, so the page's copy may stray from the rules), the answers'
// shapes, and the edits the lane view makes, each with its log text.
import type { ResultTable } from '../../preview/resultTable';

export type Polarity = 'auto' | 'dark' | 'light';
export type Baseline = 'ends' | 'minimum' | 'none';

/** A row of bands: edges and size as fractions of the image width and height. */
export interface LaneRegion {
  name: string;
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface LogEntry {
  at: string;
  text: string;
}

export interface LaneSpec {
  source: string;
  polarity: Polarity;
  rois: LaneRegion[];
  lanes: number;
  laneWidth: number;
  baseline: Baseline;
  labels: string[];
  /** Index of the loading-control region, −1 for none. */
  control: number;
  /** Index of the reference lane. */
  reference: number;
  log: LogEntry[];
}

/** The held image as the engine describes it; refused carries the refusal text. */
export interface LaneImage {
  sha256: string;
  name: string;
  size: number;
  width: number;
  height: number;
  format: 'tiff' | 'png' | 'jpeg' | 'other';
  bitDepth?: number;
  channels?: number;
  dpi?: number;
  refused?: string;
}

/** The answer of an image import: the description and the suggested settings. */
export interface ImageAnswer extends LaneImage {
  suggestion: LaneSpec;
}

/** A rectangle in the answer's pixels. */
export interface PixelBox {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** A lane render answer without its pixels. */
export interface LaneResult {
  width: number;
  height: number;
  scale: number;
  spec: LaneSpec;
  image: LaneImage;
  dark: boolean;
  tables: ResultTable[];
  notes: string[];
  checkCode: string;
  /** Where the image is drawn in the figure; regions can be dragged only when it is given. */
  imageBox?: PixelBox | null;
}

export const MAX_REGIONS = 6;
export const LANES_MIN = 1;
export const LANES_MAX = 24;
export const LOG_LIMIT = 200;
export const REGION_NAME_MAX = 20;

/** Translates an interface text (the Chinese key) and fills its arguments. */
export type Texts = (text: string, args?: readonly unknown[]) => string;

/** One settings change of the lane view: what it merges into the spec and its log text. */
export interface LaneEdit {
  changes: Partial<LaneSpec>;
  text: string;
}

export const POLARITIES: readonly { value: Polarity; label: string }[] = [
  { value: 'auto', label: '自动' },
  { value: 'dark', label: '浅底深带' },
  { value: 'light', label: '深底亮带' },
];

export const BASELINES: readonly { value: Baseline; label: string }[] = [
  { value: 'ends', label: '两端连线' },
  { value: 'minimum', label: '最低值' },
  { value: 'none', label: '不扣' },
];

/**
 * Appends an entry to the log, or replaces the last one when it describes the same setting:
 * its text begins with the new text up to and including the separator. A text without the
 * separator is always appended. The newest LOG_LIMIT entries are kept.
 */
export function mergeLog(log: readonly LogEntry[], entry: LogEntry, separator: string): LogEntry[] {
  const cut = entry.text.indexOf(separator);
  const last = log[log.length - 1];
  const same = cut >= 0 && last !== undefined && last.text.startsWith(entry.text.slice(0, cut + separator.length));
  return [...(same ? log.slice(0, -1) : log), entry].slice(-LOG_LIMIT);
}

/** The labels as the text field shows them: joined by commas, trailing commas removed. */
export function labelsText(labels: readonly string[]): string {
  return labels.join(',').replace(/,+$/, '');
}

/** Fractions written for the log and the spec without float dust from percent steps. */
const fraction = (percent: number) => Number((percent / 100).toFixed(4));

export const laneEdits = {
  lanes(spec: LaneSpec, n: number, t: Texts): LaneEdit {
    return { changes: { lanes: n, reference: Math.min(spec.reference, n - 1) }, text: t('泳道数：{0}', [n]) };
  },
  laneWidth(percent: number, t: Texts): LaneEdit {
    return { changes: { laneWidth: fraction(percent) }, text: t('测量宽度：{0}%', [percent]) };
  },
  polarity(value: Polarity, t: Texts): LaneEdit {
    const label = POLARITIES.find((p) => p.value === value)?.label ?? value;
    return { changes: { polarity: value }, text: t('信号方向：{0}', [t(label)]) };
  },
  baseline(value: Baseline, t: Texts): LaneEdit {
    const label = BASELINES.find((b) => b.value === value)?.label ?? value;
    return { changes: { baseline: value }, text: t('基线：{0}', [t(label)]) };
  },
  reference(index: number, t: Texts): LaneEdit {
    return { changes: { reference: index }, text: t('参照泳道：第 {0} 道', [index + 1]) };
  },
  control(spec: LaneSpec, index: number, t: Texts): LaneEdit {
    const name = index >= 0 ? (spec.rois[index]?.name ?? '') : t('不用');
    return { changes: { control: index }, text: t('内参条带：{0}', [name]) };
  },
  /** The text as typed goes to the log; the labels are its parts split at either comma. */
  labels(text: string, t: Texts): LaneEdit {
    return { changes: { labels: text.split(/[,，]/).map((s) => s.trim()) }, text: t('泳道标签：{0}', [text]) };
  },
  region(spec: LaneSpec, index: number, region: LaneRegion, t: Texts): LaneEdit {
    const rois = spec.rois.map((r, i) => (i === index ? region : r));
    const { name, x, y, w, h } = region;
    return { changes: { rois }, text: t('区域 {0}：{1}', [index + 1, JSON.stringify({ name, x, y, w, h })]) };
  },
  /** The control keeps pointing at the same region; deleting the control region turns it off. */
  deleteRegion(spec: LaneSpec, index: number, t: Texts): LaneEdit {
    const rois = spec.rois.filter((_, i) => i !== index);
    const control = spec.control === index ? -1 : spec.control > index ? spec.control - 1 : spec.control;
    return { changes: { rois, control }, text: t('删除区域 {0}「{1}」', [index + 1, spec.rois[index]?.name ?? '']) };
  },
  /** A copy of the last region, one band height and a bit further down; null when no more fit. */
  addRegion(spec: LaneSpec, t: Texts): LaneEdit | null {
    const last = spec.rois[spec.rois.length - 1];
    if (!last || spec.rois.length >= MAX_REGIONS) return null;
    const n = spec.rois.length + 1;
    const region = { ...last, name: t('条带 {0}', [n]), y: Math.min(0.98 - last.h, last.y + 1.2 * last.h) };
    return { changes: { rois: [...spec.rois, region] }, text: t('添加区域 {0}', [n]) };
  },
};

/** A region value in percent as the sliders hold it, and back. */
export const toPercent = (fractionValue: number) => Number((fractionValue * 100).toFixed(1));
export const fromPercent = fraction;

/** The extensions the image chooser offers. */
export const IMAGE_ACCEPT = '.png,.jpg,.jpeg';

/** Whether an uploaded file goes to the lane quantification rather than the table import. */
export function isImageFile(name: string, type: string): boolean {
  return /\.(png|jpe?g)$/i.test(name) || type.startsWith('image/');
}
