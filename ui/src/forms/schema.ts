// The schema records of the module catalogue as the forms read them.

/** One option of an enum or tokens field. */
export interface FieldOption {
  value: string;
  label: string;
  labelEn?: string;
  short?: string;
}

/** A quick choice of a numeric field. */
export interface FieldPreset {
  value: number;
  label: string;
}

/** A field of a parameter or style schema (or of a list item). */
export interface Field {
  type: 'boolean' | 'enum' | 'text' | 'integer' | 'number' | 'vector' | 'tokens' | 'texts' | 'list';
  key: string;
  label: string;
  default?: unknown;
  help?: string;
  fixed?: boolean;
  hidden?: boolean;
  showWhen?: { key: string; value: unknown };
  options?: FieldOption[];
  maxLength?: number;
  placeholder?: string;
  min?: number;
  max?: number;
  step?: number;
  sliderMin?: number;
  sliderMax?: number;
  sliderStep?: number;
  unit?: string;
  presets?: FieldPreset[];
  lengthKey?: string;
  itemFields?: Field[];
  itemName?: string;
  titleKey?: string;
  minItems?: number;
  maxItems?: number;
}

/** A group of fields: one collapsible section of a form. */
export interface FieldGroup {
  id: string;
  label: string;
  layer: 'design' | 'values' | 'image' | 'layout';
  fields: Field[];
}

export interface Schema {
  groups: FieldGroup[];
}

export type Values = Record<string, unknown>;
