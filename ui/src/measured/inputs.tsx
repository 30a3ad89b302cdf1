// Small labelled inputs of the measured settings: a list, a switch and a number box that
// commits on blur or Enter. Option and field labels arrive translated.
import { useState } from 'react';
import { useApp } from '../app/AppContext';

export interface ChoiceOption<T extends string | number> {
  value: T;
  label: string;
}

export function Choice<T extends string | number>(props: {
  label: string;
  value: T;
  options: readonly ChoiceOption<T>[];
  disabled?: boolean;
  onChange(value: T): void;
}) {
  const numeric = typeof props.value === 'number';
  return (
    <label className="field choice">
      <span className="field-label">{props.label}</span>
      <select
        aria-label={props.label}
        value={String(props.value)}
        disabled={props.disabled}
        onChange={(e) => props.onChange((numeric ? Number(e.target.value) : e.target.value) as T)}
      >
        {props.options.map((o) => (
          <option key={String(o.value)} value={String(o.value)}>
            {o.label}
          </option>
        ))}
      </select>
    </label>
  );
}

export function Switch(props: { label: string; checked: boolean; disabled?: boolean; title?: string; onChange(checked: boolean): void }) {
  return (
    <label className="field switch-row" title={props.title}>
      <span className="field-label">{props.label}</span>
      <input
        type="checkbox"
        role="switch"
        className="switch"
        aria-label={props.label}
        checked={props.checked}
        disabled={props.disabled}
        onChange={(e) => props.onChange(e.target.checked)}
      />
    </label>
  );
}

/** A number box: what is typed stays until blur or Enter; a non-number brings the value back. */
export function NumberEntry(props: { label: string; value: number; disabled?: boolean; onCommit(value: number): void }) {
  const { core } = useApp();
  const [draft, setDraft] = useState<string | null>(null);
  const commit = () => {
    if (draft === null) return;
    const x = draft.trim() === '' ? NaN : Number(draft);
    setDraft(null);
    if (Number.isFinite(x) && x !== props.value) props.onCommit(x);
  };
  return (
    <label className="field number-entry">
      <span className="field-label">{props.label}</span>
      <input
        type="text"
        inputMode="decimal"
        className="number-box"
        aria-label={props.label}
        disabled={props.disabled}
        value={draft ?? (Number.isFinite(props.value) ? core.numberText(props.value) : '')}
        onChange={(e) => setDraft(e.target.value)}
        onBlur={commit}
        onKeyDown={(e) => {
          if (e.key === 'Enter') commit();
          else if (e.key === 'Escape') setDraft(null);
        }}
      />
    </label>
  );
}
