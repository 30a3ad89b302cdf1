// The controls of the scalar field types: switch, segments or drop-down list, text box (commits
// on blur or Enter, never mid-composition), slider with number box and presets, and tokens.
import { useState, type KeyboardEvent } from 'react';
import { useApp } from '../app/AppContext';
import type { FieldLimit } from '../core/types';
import { blockedOptions, enumControl, nextToken, numberEntry, numericBounds, presetState } from './formModel';
import type { Field } from './schema';

export interface ControlProps {
  field: Field;
  value: unknown;
  limit: FieldLimit;
  disabled: boolean;
  onChange(value: unknown): void;
}

export function BooleanControl({ field, value, disabled, onChange }: ControlProps) {
  const { translator: t } = useApp();
  return (
    <input
      type="checkbox"
      role="switch"
      className="switch"
      aria-label={t.t(field.label)}
      checked={value === true}
      disabled={disabled}
      onChange={(e) => onChange(e.target.checked)}
    />
  );
}

export function EnumControl({ field, value, limit, disabled, onChange }: ControlProps) {
  const { translator: t } = useApp();
  const options = field.options ?? [];
  const blocked = blockedOptions(options, limit);
  const reasons = limit.options ?? {};
  const control =
    enumControl(options) === 'segments' ? (
      <div className="segments" role="radiogroup" aria-label={t.t(field.label)}>
        {options.map((o) => (
          <button
            key={o.value}
            type="button"
            role="radio"
            aria-checked={value === o.value}
            disabled={disabled || o.value in reasons}
            title={o.value in reasons ? t.message(reasons[o.value]) : undefined}
            onClick={() => onChange(o.value)}
          >
            {t.t(o.label)}
          </button>
        ))}
      </div>
    ) : (
      <select aria-label={t.t(field.label)} value={String(value)} disabled={disabled} onChange={(e) => onChange(e.target.value)}>
        {options.map((o) => (
          <option key={o.value} value={o.value} disabled={o.value in reasons} title={o.value in reasons ? t.message(reasons[o.value]) : undefined}>
            {t.t(o.label)}
          </option>
        ))}
      </select>
    );
  return (
    <>
      {control}
      {blocked.length > 0 && (
        <details className="blocked-options">
          <summary>{t.t('{0}  个选项现在不能选', [blocked.length])}</summary>
          <ul>
            {blocked.map(({ option, reason }) => (
              <li key={option.value}>{t.t('{0}：{1}', [t.t(option.label), t.message(reason)])}</li>
            ))}
          </ul>
        </details>
      )}
    </>
  );
}

/** Tracks input-method composition so Enter that picks a candidate commits nothing. */
function useComposition() {
  const [composing, setComposing] = useState(false);
  return {
    composing,
    handlers: { onCompositionStart: () => setComposing(true), onCompositionEnd: () => setComposing(false) },
    isComposing: (e: KeyboardEvent) => composing || e.nativeEvent.isComposing || e.keyCode === 229,
  };
}

/** A text box whose value is committed on blur or Enter. */
export function TextBox(props: {
  value: string;
  maxLength?: number;
  placeholder?: string;
  label: string;
  disabled?: boolean;
  className?: string;
  onCommit(text: string): void;
}) {
  const [draft, setDraft] = useState<string | null>(null);
  const ime = useComposition();
  const commit = () => {
    if (draft !== null && draft !== props.value) props.onCommit(draft);
    setDraft(null);
  };
  return (
    <input
      type="text"
      className={props.className}
      aria-label={props.label}
      value={draft ?? props.value}
      maxLength={props.maxLength}
      placeholder={props.placeholder}
      disabled={props.disabled}
      {...ime.handlers}
      onChange={(e) => setDraft(e.target.value)}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key !== 'Enter' || ime.isComposing(e)) return;
        commit();
      }}
    />
  );
}

export function TextControl({ field, value, disabled, onChange }: ControlProps) {
  const { translator: t } = useApp();
  return (
    <TextBox
      label={t.t(field.label)}
      value={typeof value === 'string' ? value : ''}
      maxLength={field.maxLength}
      placeholder={field.placeholder ? t.t(field.placeholder) : undefined}
      disabled={disabled}
      onCommit={onChange}
    />
  );
}

/**
 * A number box: keeps what is typed until blur or Enter, then commits the snapped value; an
 * empty or non-numeric entry, and Escape, bring the current value back.
 */
export function NumberBox(props: { field: Field; limit: FieldLimit; value: number; label: string; disabled?: boolean; onCommit(value: number): void }) {
  const { core, translator: t } = useApp();
  const [draft, setDraft] = useState<string | null>(null);
  const ime = useComposition();
  const { min, max } = numericBounds(props.field, props.limit);
  const shown = Number.isFinite(props.value) ? core.numberText(props.value) : '';
  const commit = () => {
    if (draft === null) return;
    const value = numberEntry(core, props.field, props.limit, draft);
    setDraft(null);
    if (value !== null && value !== props.value) props.onCommit(value);
  };
  return (
    <input
      type="text"
      inputMode="decimal"
      className="number-box"
      aria-label={props.label}
      title={t.t('可直接输入 {0} – {1}', [core.numberText(min), core.numberText(max)])}
      value={draft ?? shown}
      disabled={props.disabled}
      {...ime.handlers}
      onChange={(e) => setDraft(e.target.value)}
      onBlur={commit}
      onKeyDown={(e) => {
        if (ime.isComposing(e)) return;
        if (e.key === 'Enter') commit();
        else if (e.key === 'Escape') setDraft(null);
      }}
    />
  );
}

export function NumberControl({ field, value, limit, disabled, onChange }: ControlProps) {
  const { core, translator: t } = useApp();
  const b = numericBounds(field, limit);
  const v = typeof value === 'number' ? value : Number(field.default ?? b.min);
  const label = t.t(field.label);
  return (
    <>
      <div className="number-row">
        <input
          type="range"
          aria-label={label}
          min={b.lo}
          max={b.hi}
          step={b.sliderStep}
          value={Math.min(b.hi, Math.max(b.lo, v))}
          disabled={disabled}
          onChange={(e) => onChange(core.snap({ ...field, min: b.min, max: b.max }, Number(e.target.value)))}
        />
        <NumberBox field={field} limit={limit} value={v} label={label} disabled={disabled} onCommit={onChange} />
      </div>
      {field.presets && field.presets.length > 0 && (
        <div className="number-presets">
          {field.presets.map((p) => {
            const state = presetState(core, field, limit, p.value, v);
            return (
              <button
                key={p.label}
                type="button"
                aria-pressed={state.marked}
                disabled={disabled || state.disabled}
                onClick={() => onChange(core.snap({ ...field, min: b.min, max: b.max }, p.value))}
              >
                {t.t(p.label)}
              </button>
            );
          })}
        </div>
      )}
    </>
  );
}

export function TokensControl({ field, value, disabled, onChange }: ControlProps) {
  const { translator: t } = useApp();
  const list = Array.isArray(value) ? (value as string[]) : [];
  const options = field.options ?? [];
  return (
    <div className="tokens" role="group" aria-label={t.t(field.label)}>
      {list.map((token, i) => {
        const option = options.find((o) => o.value === token);
        return (
          <button
            key={i}
            type="button"
            aria-pressed={token !== options[0]?.value}
            title={option ? t.t(option.label) : undefined}
            disabled={disabled}
            onClick={() => onChange(list.map((x, k) => (k === i ? nextToken(options, x) : x)))}
          >
            {t.t(option?.short ?? token)}
          </button>
        );
      })}
    </div>
  );
}
