// The names editor of texts fields: one row per name, or all names in one box separated by
// commas. When the count field may change, adding, deleting and moving a name resize and
// reorder every list that follows the same count.
import { useState } from 'react';
import { useApp } from '../app/AppContext';
import type { FieldLimits } from '../core/types';
import { bulkNames, bulkText, countField, fieldPath, limitOf, numericBounds, resizePatch } from './formModel';
import type { Field, Values } from './schema';
import { TextBox } from './controls';

export function NamesEditor(props: {
  field: Field;
  fields: readonly Field[];
  values: Values;
  limits: FieldLimits;
  prefix: string;
  disabled: boolean;
  onPatch(patch: Values): void;
}) {
  const { translator: t } = useApp();
  const { field, fields, values, limits, prefix, disabled, onPatch } = props;
  const [bulk, setBulk] = useState(false);
  const names = Array.isArray(values[field.key]) ? (values[field.key] as string[]) : [];
  const lengthKey = field.lengthKey ?? '';
  const counter = countField(fields, lengthKey, limits, prefix);
  const range = counter ? numericBounds(counter, limitOf(limits, fieldPath(prefix, counter.key))) : null;
  const maxLength = field.maxLength ?? 24;
  const resize = (op: Parameters<typeof resizePatch>[3]) => onPatch(resizePatch(fields, values, lengthKey, op));

  if (bulk) {
    const largest = range ? range.max : names.length;
    return (
      <div className="names-editor">
        <TextBox
          className="names-bulk"
          label={t.t(field.label)}
          value={bulkText(names)}
          maxLength={(maxLength + 2) * Math.max(1, largest)}
          disabled={disabled}
          onCommit={(text) => {
            const { count, names: next } = bulkNames(text, maxLength, names.length, range ? { min: range.min, max: range.max } : null);
            onPatch(count !== names.length ? { ...resizeTo(fields, values, lengthKey, count), [field.key]: next } : { [field.key]: next });
          }}
        />
        <button type="button" className="link" onClick={() => setBulk(false)}>
          {t.t('逐条增删改')}
        </button>
      </div>
    );
  }
  return (
    <div className="names-editor">
      {names.map((name, i) => (
        <div key={i} className="name-row">
          <span className="name-index">{t.t('#{0}', [i + 1])}</span>
          <TextBox
            label={t.t('第 {0} 项（留空用默认名）', [i + 1])}
            placeholder={t.t('第 {0} 项（留空用默认名）', [i + 1])}
            value={name}
            maxLength={maxLength}
            disabled={disabled}
            onCommit={(text) => onPatch({ [field.key]: names.map((n, k) => (k === i ? text : n)) })}
          />
          <button type="button" aria-label={t.t('上移')} disabled={disabled || i === 0} onClick={() => resize({ kind: 'move', index: i, by: -1 })}>
            {t.t('↑')}
          </button>
          <button
            type="button"
            aria-label={t.t('下移')}
            disabled={disabled || i === names.length - 1}
            onClick={() => resize({ kind: 'move', index: i, by: 1 })}
          >
            {t.t('↓')}
          </button>
          {range && (
            <button
              type="button"
              aria-label={t.t('删除')}
              disabled={disabled || names.length <= range.min}
              onClick={() => resize({ kind: 'remove', index: i })}
            >
              {t.t('×')}
            </button>
          )}
        </div>
      ))}
      {range && (
        <button type="button" disabled={disabled || names.length >= range.max} onClick={() => resize({ kind: 'add' })}>
          {t.t('+ 新增一项')}
        </button>
      )}
      <button type="button" className="link" onClick={() => setBulk(true)}>
        {t.t('批量分隔填写')}
      </button>
    </div>
  );
}

// Grows or shrinks every list that follows the count to count elements, one step at a time.
function resizeTo(fields: readonly Field[], values: Values, lengthKey: string, count: number): Values {
  let current = { ...values };
  let patch: Values = {};
  const start = Number(current[lengthKey]);
  if (!Number.isInteger(start)) return patch;
  for (let n = start; n !== count; n += n < count ? 1 : -1) {
    const step = resizePatch(fields, current, lengthKey, n < count ? { kind: 'add' } : { kind: 'remove', index: n - 1 });
    patch = { ...patch, ...step };
    current = { ...current, ...step };
  }
  return patch;
}
