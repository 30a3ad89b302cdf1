// A form generated from a schema: one collapsible section per group with its layer, and per
// visible field its control, the limits' disabled reason or note, and the help text. Lists
// hold one card per item whose fields use the same controls.
import { useApp } from '../app/AppContext';
import type { FieldLimits } from '../core/types';
import { BarEditor } from './BarEditor';
import { BooleanControl, EnumControl, NumberControl, TextControl, TokensControl, type ControlProps } from './controls';
import { addItem, fieldPath, LAYER_LABELS, limitOf, moveItem, numericBounds, removeItem, visibleGroups, visibleItemFields } from './formModel';
import { NamesEditor } from './NamesEditor';
import type { Field, Schema, Values } from './schema';

interface FieldsProps {
  fields: readonly Field[];
  /** All fields of the same record (visible or not), for the lists that follow a count. */
  siblings: readonly Field[];
  values: Values;
  limits: FieldLimits;
  prefix: string;
  onPatch(patch: Values): void;
}

const CONTROLS: Partial<Record<Field['type'], (p: ControlProps) => React.JSX.Element>> = {
  boolean: BooleanControl,
  enum: EnumControl,
  text: TextControl,
  integer: NumberControl,
  number: NumberControl,
  vector: BarEditor,
  tokens: TokensControl,
};

function FieldRow({ field, props }: { field: Field; props: FieldsProps }) {
  const { core, translator: t } = useApp();
  const path = fieldPath(props.prefix, field.key);
  const limit = limitOf(props.limits, path);
  const disabled = limit.disabled !== undefined;
  const value = props.values[field.key];
  let label = t.t(field.label);
  if (field.unit) label = t.t('{0}（{1}）', [label, t.t(field.unit)]);
  if (field.type === 'vector') {
    const b = numericBounds(field, limit);
    label = t.t('{0}（{1}–{2}）', [label, core.numberText(b.min), core.numberText(b.max)]);
  }
  if (field.type === 'texts') label = t.t('{0}（{1}  项）', [label, Array.isArray(value) ? value.length : 0]);
  let control: React.ReactNode;
  if (field.type === 'list') {
    control = <ListControl field={field} value={value} props={props} disabled={disabled} />;
  } else if (field.type === 'texts') {
    control = (
      <NamesEditor
        field={field}
        fields={props.siblings}
        values={props.values}
        limits={props.limits}
        prefix={props.prefix}
        disabled={disabled}
        onPatch={props.onPatch}
      />
    );
  } else {
    const Control = CONTROLS[field.type];
    control = Control ? <Control field={field} value={value} limit={limit} disabled={disabled} onChange={(v) => props.onPatch({ [field.key]: v })} /> : null;
  }
  const inline = field.type === 'boolean';
  return (
    <div className={`field field-${field.type}${disabled ? ' disabled' : ''}`} data-path={path}>
      <div className="field-label">
        <span>{label}</span>
        {inline && control}
      </div>
      {!inline && control}
      {disabled ? (
        <p className="field-disabled">{t.message(limit.disabled ?? '')}</p>
      ) : (
        <>
          {limit.note && <p className="field-note">{t.message(limit.note)}</p>}
          {field.help && <p className="field-help">{t.t(field.help)}</p>}
        </>
      )}
    </div>
  );
}

function ListControl({ field, value, props, disabled }: { field: Field; value: unknown; props: FieldsProps; disabled: boolean }) {
  const { translator: t } = useApp();
  const items = Array.isArray(value) ? (value as Values[]) : [];
  const itemFields = field.itemFields ?? [];
  const itemName = t.t(field.itemName ?? field.label);
  const min = field.minItems ?? 0;
  const max = field.maxItems ?? Infinity;
  const set = (next: Values[]) => props.onPatch({ [field.key]: next });
  return (
    <div className="list-field">
      <span className="list-count">{t.t('{0}/{1}', [items.length, field.maxItems ?? '∞'])}</span>
      {items.map((item, i) => {
        const prefix = `${fieldPath(props.prefix, field.key)}.${i}.`;
        const title = field.titleKey && typeof item[field.titleKey] === 'string' && item[field.titleKey] !== '' ? String(item[field.titleKey]) : t.t('{0} {1}', [itemName, i + 1]);
        return (
          <details key={i} className="list-item" open={items.length <= 3}>
            <summary>
              <span className="item-title">{title}</span>
              <span className="item-actions">
                <button type="button" aria-label={t.t('上移')} disabled={disabled || i === 0} onClick={(e) => {
                    e.preventDefault();
                    set(moveItem(items, i, -1));
                  }}>
                  {t.t('↑')}
                </button>
                <button type="button" aria-label={t.t('下移')} disabled={disabled || i === items.length - 1} onClick={(e) => {
                    e.preventDefault();
                    set(moveItem(items, i, 1));
                  }}>
                  {t.t('↓')}
                </button>
                <button type="button" aria-label={t.t('删除')} disabled={disabled || items.length <= min} onClick={(e) => {
                    e.preventDefault();
                    set(removeItem(items, i));
                  }}>
                  {t.t('×')}
                </button>
              </span>
            </summary>
            <Fields
              fields={visibleItemFields(itemFields, item, props.limits, prefix)}
              siblings={itemFields}
              values={item}
              limits={props.limits}
              prefix={prefix}
              onPatch={(patch) => set(items.map((x, k) => (k === i ? { ...x, ...patch } : x)))}
            />
          </details>
        );
      })}
      <button type="button" className="list-add" disabled={disabled || items.length >= max} onClick={() => set(addItem(items))}>
        {t.t('添加{0}', [itemName])}
      </button>
    </div>
  );
}

function Fields(props: FieldsProps) {
  return (
    <>
      {props.fields.map((f) => (
        <FieldRow key={f.key} field={f} props={props} />
      ))}
    </>
  );
}

/** The form of one schema; prefix is "" for parameters and "style." for style. */
export function SchemaForm(props: { schema: Schema; values: Values; limits: FieldLimits; prefix: string; onPatch(patch: Values): void }) {
  const { translator: t } = useApp();
  const all = props.schema.groups.flatMap((g) => g.fields);
  return (
    <>
      {visibleGroups(props.schema, props.values, props.limits, props.prefix).map((g) => (
        <details key={g.id} className="form-section" open data-group={g.id}>
          <summary>
            {t.t(g.label)}
            <span className="layer">{t.t(LAYER_LABELS[g.layer])}</span>
          </summary>
          <Fields fields={g.fields} siblings={all} values={props.values} limits={props.limits} prefix={props.prefix} onPatch={props.onPatch} />
        </details>
      ))}
    </>
  );
}
