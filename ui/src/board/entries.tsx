// A text box whose entry goes to the board when it is left or Enter is pressed: the board's
// normaliser would otherwise rewrite half-typed text (a cleared name, a trailing dash).
import { useState } from 'react';

export function TextEntry(props: {
  label: string;
  value: string;
  maxLength: number;
  placeholder?: string;
  className?: string;
  onCommit(value: string): void;
}) {
  const [draft, setDraft] = useState<string | null>(null);
  const commit = () => {
    if (draft === null) return;
    setDraft(null);
    if (draft !== props.value) props.onCommit(draft);
  };
  return (
    <input
      type="text"
      className={props.className}
      aria-label={props.label}
      maxLength={props.maxLength}
      placeholder={props.placeholder}
      value={draft ?? props.value}
      onChange={(e) => setDraft(e.target.value)}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key === 'Enter') commit();
        else if (e.key === 'Escape') setDraft(null);
      }}
    />
  );
}
