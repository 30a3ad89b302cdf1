// What the measured views borrow from the stats module's meta in the core: the style schema
// (the measured one is the same without the value-scale choice, which steps do here) and the
// labels of the data kinds.
import type { Catalogue } from '../catalogue/catalogue';
import type { Field, FieldGroup, Schema } from '../forms/schema';
import type { DataKind } from './measuredSpec';

const STATS = 'stats';
/** The stats style field the measured analysis leaves to its normalisation steps. */
const STATS_ONLY_STYLE_KEY = 'normalize';
const MEASURED_KINDS: readonly DataKind[] = ['continuous', 'positive', 'percent', 'count', 'score'];

const cache = new WeakMap<Catalogue, { style: Schema; kinds: { value: DataKind; label: string }[] }>();

function derive(catalogue: Catalogue) {
  let found = cache.get(catalogue);
  if (found) return found;
  const meta = catalogue.meta(STATS);
  const style: Schema = {
    groups: (meta.styleSchema.groups as FieldGroup[]).map((g) => ({ ...g, fields: g.fields.filter((f) => f.key !== STATS_ONLY_STYLE_KEY) })),
  };
  const dataType = (meta.paramSchema.groups as FieldGroup[]).flatMap((g) => g.fields).find((f: Field) => f.key === 'dataType');
  const kinds = MEASURED_KINDS.map((value) => ({ value, label: dataType?.options?.find((o) => o.value === value)?.label ?? value }));
  found = { style, kinds };
  cache.set(catalogue, found);
  return found;
}

/** The measured style schema: the stats module's style schema without its normalisation field. */
export function measuredStyleSchema(catalogue: Catalogue): Schema {
  return derive(catalogue).style;
}

/** The five data kinds of a measured variable with the stats module's labels, in order. */
export function dataKinds(catalogue: Catalogue): { value: DataKind; label: string }[] {
  return derive(catalogue).kinds;
}

/** A (translated) kind's label without its examples in brackets, for headings. */
export function shortKindLabel(label: string): string {
  const cut = label.search(/（| \(/);
  return cut > 0 ? label.slice(0, cut) : label;
}
