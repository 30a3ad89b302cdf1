// The bar editor of vector fields: one bar per element, set by pressing and dragging on the bar
// area or by keys on a focused bar, with a number box per element underneath.
import { useRef, useState, type PointerEvent } from 'react';
import { useApp } from '../app/AppContext';
import { barKey, barTop, barValue, numericBounds } from './formModel';
import { NumberBox, type ControlProps } from './controls';

export function BarEditor({ field, value, limit, disabled, onChange }: ControlProps) {
  const { core, translator: t } = useApp();
  const values = Array.isArray(value) ? (value as number[]) : [];
  const area = useRef<HTMLDivElement>(null);
  const [touched, setTouched] = useState<number | null>(null);
  const pressed = useRef(false);
  const b = numericBounds(field, limit);
  const top = barTop(field, limit, values);

  if (disabled) return <div className="bars-readonly">{values.map((v) => core.numberText(v)).join('\u3000')}</div>;

  const set = (i: number, v: number) => {
    setTouched(i);
    if (v !== values[i]) onChange(values.map((x, k) => (k === i ? v : x)));
  };
  const fromPointer = (e: PointerEvent<HTMLDivElement>) => {
    const box = area.current?.getBoundingClientRect();
    if (!box || values.length === 0) return;
    const i = Math.min(values.length - 1, Math.max(0, Math.floor(((e.clientX - box.left) / box.width) * values.length)));
    set(i, barValue(core, field, limit, top, (box.bottom - e.clientY) / box.height));
  };
  const span = top - b.lo || 1;

  return (
    <div className="bar-editor">
      <div
        ref={area}
        className="bars"
        onPointerDown={(e) => {
          pressed.current = true;
          e.currentTarget.setPointerCapture?.(e.pointerId);
          fromPointer(e);
        }}
        onPointerMove={(e) => pressed.current && fromPointer(e)}
        onPointerUp={() => (pressed.current = false)}
      >
        {values.map((v, i) => (
          <div
            key={i}
            className="bar"
            role="slider"
            tabIndex={0}
            aria-label={t.t('第 {0} 道：{1}', [i + 1, core.numberText(v)])}
            aria-valuemin={b.min}
            aria-valuemax={b.max}
            aria-valuenow={v}
            onKeyDown={(e) => {
              const next = barKey(core, field, limit, top, v, e.key, e.shiftKey);
              if (next === null) return;
              e.preventDefault();
              set(i, next);
            }}
          >
            <div className="bar-fill" style={{ height: `${Math.max(0, Math.min(100, ((v - b.lo) / span) * 100))}%` }} />
          </div>
        ))}
      </div>
      <div className="bar-boxes">
        {values.map((v, i) => (
          <NumberBox key={i} field={field} limit={limit} value={v} label={t.t('第 {0} 道：{1}', [i + 1, ''])} onCommit={(x) => set(i, x)} />
        ))}
      </div>
      <p className="bar-readout">
        {touched !== null && touched < values.length
          ? t.t('第 {0} 道：{1}', [touched + 1, core.numberText(values[touched])])
          : t.t('可拖动柱高，或直接在上方数值框输入任意数值')}
      </p>
    </div>
  );
}
