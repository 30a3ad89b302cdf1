// What a form shows and how an entry becomes a value: visibility (hidden, limits, showWhen),
// numeric bounds and slider steps, number-box entries snapped by the core, enum controls,
// list items, and the lengths that follow a count field.
import type { CoreModule, FieldLimit, FieldLimits } from '../core/types';
import type { Field, FieldGroup, FieldOption, Schema, Values } from './schema';

export const LAYER_LABELS: Record<FieldGroup['layer'], string> = {
  design: '实验设计',
  values: '数值',
  image: '图像',
  layout: '版式与标注',
};

/** Enums with at most this many options are segment buttons; more make a drop-down list. */
export const SEGMENT_LIMIT = 4;

/** The limits path of a field: a parameter key, "style." + key, or "list.index.key". */
export function fieldPath(prefix: string, key: string): string {
  return prefix + key;
}

export function limitOf(limits: FieldLimits, path: string): FieldLimit {
  return limits[path] ?? {};
}

/** Whether a showWhen condition holds against the values of the same form or list item. */
export function showWhenHolds(field: Field, values: Values): boolean {
  const when = field.showWhen;
  if (!when) return true;
  const current = values[when.key];
  return Array.isArray(when.value) ? when.value.some((v) => v === current) : when.value === current;
}

export function isVisible(field: Field, values: Values, limit: FieldLimit): boolean {
  return field.hidden !== true && limit.hidden !== true && showWhenHolds(field, values);
}

/** The groups of a schema with their visible fields; groups left empty are omitted. */
export function visibleGroups(schema: Schema, values: Values, limits: FieldLimits, prefix: string): FieldGroup[] {
  return schema.groups
    .map((g) => ({ ...g, fields: g.fields.filter((f) => isVisible(f, values, limitOf(limits, fieldPath(prefix, f.key)))) }))
    .filter((g) => g.fields.length > 0);
}

export function visibleItemFields(fields: readonly Field[], item: Values, limits: FieldLimits, prefix: string): Field[] {
  return fields.filter((f) => isVisible(f, item, limitOf(limits, fieldPath(prefix, f.key))));
}

/** Range of a numeric field with the limits applied, and its slider. */
export interface NumericBounds {
  min: number;
  max: number;
  step: number;
  lo: number;
  hi: number;
  sliderStep: number;
}

/** x rounded to one significant digit. */
function oneDigit(x: number): number {
  if (!(x > 0) || !Number.isFinite(x)) return 0;
  const e = Math.floor(Math.log10(x));
  const unit = 10 ** e;
  const rounded = Math.round(x / unit) * unit;
  return Number(rounded.toPrecision(1));
}

export function numericBounds(field: Field, limit: FieldLimit): NumericBounds {
  const min = limit.min ?? field.min ?? 0;
  const max = limit.max ?? field.max ?? min;
  const step = field.step ?? 1;
  const sliderMin = limit.sliderMin ?? field.sliderMin ?? min;
  const sliderMax = limit.sliderMax ?? field.sliderMax ?? max;
  const lo = Math.max(min, sliderMin);
  const hi = Math.max(lo, Math.min(max, sliderMax));
  const sliderStep = field.sliderStep ?? Math.max(step, oneDigit((hi - lo) / 400) || step);
  return { min, max, step, lo, hi, sliderStep };
}

/** The field as the core's snap sees it, with the limits' narrower range. */
export function boundedField(field: Field, limit: FieldLimit): Field {
  const { min, max } = numericBounds(field, limit);
  return { ...field, type: field.type === 'vector' ? 'number' : field.type, min, max };
}

/**
 * A typed number-box entry: the snapped value, or null when the entry is empty or not a
 * number (the box then shows the current value again).
 */
export function numberEntry(core: CoreModule, field: Field, limit: FieldLimit, text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === '') return null;
  const x = Number(trimmed);
  if (!Number.isFinite(x)) return null;
  return core.snap(boundedField(field, limit), x);
}

/** A preset button: disabled outside [min, max], marked when the value equals the snapped preset. */
export function presetState(core: CoreModule, field: Field, limit: FieldLimit, preset: number, value: unknown) {
  const { min, max } = numericBounds(field, limit);
  const disabled = preset < min || preset > max;
  return { disabled, marked: !disabled && core.snap(boundedField(field, limit), preset) === value };
}

export function enumControl(options: readonly FieldOption[]): 'segments' | 'select' {
  return options.length <= SEGMENT_LIMIT ? 'segments' : 'select';
}

/** Options the limits rule out now, with their reasons, in option order. */
export function blockedOptions(options: readonly FieldOption[], limit: FieldLimit): { option: FieldOption; reason: string }[] {
  const reasons = limit.options ?? {};
  return options.filter((o) => o.value in reasons).map((o) => ({ option: o, reason: reasons[o.value] }));
}

/** The next option of a tokens element, cyclically. */
export function nextToken(options: readonly FieldOption[], value: unknown): string {
  const i = options.findIndex((o) => o.value === value);
  return options[(i + 1) % options.length]?.value ?? '';
}

/** A bar editor's value at a pointer height (0 bottom … 1 top), snapped. */
export function barValue(core: CoreModule, field: Field, limit: FieldLimit, top: number, fraction: number): number {
  const { lo } = numericBounds(field, limit);
  const f = Math.min(1, Math.max(0, fraction));
  return core.snap(boundedField(field, limit), lo + f * (top - lo));
}

/** The bar editor's top: the slider's hi or the largest value, not above max. */
export function barTop(field: Field, limit: FieldLimit, values: readonly number[]): number {
  const { hi, max } = numericBounds(field, limit);
  return Math.min(max, Math.max(hi, ...values));
}

/** The bar value after a key press, or null for keys the bar ignores. */
export function barKey(core: CoreModule, field: Field, limit: FieldLimit, top: number, value: number, key: string, shift: boolean): number | null {
  const b = numericBounds(field, limit);
  const delta = shift ? (top - b.lo) / 10 : b.step;
  const snapped = (x: number) => core.snap(boundedField(field, limit), x);
  switch (key) {
    case 'ArrowUp':
    case 'ArrowRight':
      return snapped(value + delta);
    case 'ArrowDown':
    case 'ArrowLeft':
      return snapped(value - delta);
    case 'Home':
      return b.min;
    case 'End':
      return b.max;
    default:
      return null;
  }
}

// ----- list items -----

export function addItem(list: readonly Values[]): Values[] {
  return [...list, {}];
}

export function removeItem<T>(list: readonly T[], index: number): T[] {
  return list.filter((_, i) => i !== index);
}

export function moveItem<T>(list: readonly T[], index: number, by: -1 | 1): T[] {
  const to = index + by;
  if (to < 0 || to >= list.length) return [...list];
  const out = [...list];
  [out[index], out[to]] = [out[to], out[index]];
  return out;
}

// ----- names that follow a count field -----

/** The count field of a texts field, when the count may change here. */
export function countField(fields: readonly Field[], lengthKey: string | undefined, limits: FieldLimits, prefix: string): Field | null {
  const f = fields.find((x) => x.key === lengthKey && (x.type === 'integer' || x.type === 'number'));
  if (!f || limitOf(limits, fieldPath(prefix, f.key)).disabled !== undefined) return null;
  return f;
}

function perElementDefault(field: Field): unknown {
  if (field.default !== undefined) return field.default;
  return field.type === 'vector' ? 0 : field.type === 'tokens' ? (field.options?.[0]?.value ?? '') : '';
}

type Resize = { kind: 'add' } | { kind: 'remove'; index: number } | { kind: 'move'; index: number; by: -1 | 1 };

/**
 * The patch for adding, removing or moving one element of the lists that follow lengthKey:
 * every vector, tokens or texts field of the same schema with that lengthKey whose length
 * equals the old count changes alike, and the count changes with adds and removals.
 */
export function resizePatch(fields: readonly Field[], values: Values, lengthKey: string, op: Resize): Values {
  const count = Number(values[lengthKey]);
  const patch: Values = {};
  for (const f of fields) {
    if (f.lengthKey !== lengthKey || !['vector', 'tokens', 'texts'].includes(f.type)) continue;
    const list = Array.isArray(values[f.key]) ? (values[f.key] as unknown[]) : [];
    if (list.length !== count) continue;
    if (op.kind === 'add') patch[f.key] = [...list, perElementDefault(f)];
    else if (op.kind === 'remove') patch[f.key] = removeItem(list, op.index);
    else patch[f.key] = moveItem(list, op.index, op.by);
  }
  if (op.kind === 'add') patch[lengthKey] = count + 1;
  if (op.kind === 'remove') patch[lengthKey] = count - 1;
  return patch;
}

/**
 * Names from the bulk box. When the count may change (range given) and the number of parts
 * differs from the current count while lying within the range, the count becomes that number;
 * otherwise the parts fill the existing names by position.
 */
export function bulkNames(
  text: string,
  maxLength: number,
  current: number,
  range: { min: number; max: number } | null,
): { count: number; names: string[] } {
  const parts = text.trim() === '' ? [] : text.split(/[,，]|\r?\n/).map((p) => p.trim().slice(0, maxLength));
  const filled = parts.filter((p) => p !== '').length;
  if (range && filled >= range.min && filled <= range.max && parts.length !== current) {
    const count = Math.min(range.max, Math.max(range.min, parts.length));
    return { count, names: Array.from({ length: count }, (_, i) => parts[i] ?? '') };
  }
  return { count: current, names: Array.from({ length: current }, (_, i) => parts[i] ?? '') };
}

/** The bulk box's text: the names joined by "，", empty when all are empty. */
export function bulkText(names: readonly string[]): string {
  return names.every((n) => n === '') ? '' : names.join('，');
}
