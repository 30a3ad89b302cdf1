// The figure-text editor: the figure's language, renaming and removing the labels the render
// reported, renaming in bulk, and free labels placed on a panel.
import { useState } from 'react';
import { useApp } from '../app/AppContext';
import { textOf, type AddedLabel } from '../spec/figureSpec';
import { useStore } from '../state/useStore';
import { TextBox } from './controls';

const LABEL_MAX = 80;
const SEARCH_FROM = 6;

interface LabelRecord {
  base: string;
  shown: string;
}

/** A new name counts only when it is not empty and differs from the base name. */
export function renamed(relabel: Readonly<Record<string, string>>, base: string): string | null {
  const name = relabel[base];
  return name !== undefined && name !== '' && name !== base ? name : null;
}

/** Bulk renaming: one line per label in list order; empty lines leave a label alone. */
export function bulkRelabels(labels: readonly LabelRecord[], text: string): [string, string][] {
  const lines = text.split(/\r?\n/);
  return labels.flatMap((l, i) => {
    const line = (lines[i] ?? '').trim().slice(0, LABEL_MAX);
    return line === '' ? [] : [[l.base, line] as [string, string]];
  });
}

function AddedLabelRow({ label, panels }: { label: AddedLabel; panels: number }) {
  const { sim, translator: t } = useApp();
  const update = (patch: Partial<AddedLabel>) => sim.updateCustomLabel(label.id, patch);
  const range = (name: string, key: 'xPct' | 'yPct' | 'size', min: number, max: number, fallback: number) => (
    <label className="added-range">
      <span>{t.t(name)}</span>
      <input type="range" aria-label={t.t(name)} min={min} max={max} step={1} value={label[key] ?? fallback} onChange={(e) => update({ [key]: Number(e.target.value) })} />
    </label>
  );
  return (
    <div className="added-label">
      <div className="added-line">
        <TextBox label={t.t('自定义标签')} value={label.text} maxLength={LABEL_MAX} onCommit={(text) => update({ text })} />
        <input type="color" aria-label={t.t('颜色')} value={label.color ?? '#111111'} onChange={(e) => update({ color: e.target.value })} />
        <button type="button" aria-pressed={label.bold === true} aria-label={t.t('加粗')} onClick={() => update({ bold: !label.bold })}>
          {t.t('B')}
        </button>
        <button type="button" aria-label={t.t('删除')} onClick={() => sim.removeCustomLabel(label.id)}>
          {t.t('×')}
        </button>
        {panels > 1 && (
          <select aria-label={t.t('面板')} value={label.panelIndex ?? 0} onChange={(e) => update({ panelIndex: Number(e.target.value) })}>
            {Array.from({ length: panels }, (_, i) => (
              <option key={i} value={i}>
                {t.t('#{0}', [i + 1])}
              </option>
            ))}
          </select>
        )}
      </div>
      {range('水平位置', 'xPct', 2, 98, 50)}
      {range('垂直位置', 'yPct', 3, 97, 50)}
      {range('字号', 'size', 8, 28, 12)}
    </div>
  );
}

export function FigureTextEditor() {
  const { sim, translator: t } = useApp();
  const { spec, result } = useStore(sim);
  const text = textOf(spec);
  const labels = (result?.labels ?? []) as LabelRecord[];
  const hidden = new Set(text.hidden ?? []);
  const added = text.added ?? [];
  const [query, setQuery] = useState('');
  const [bulk, setBulk] = useState<string | null>(null);
  const changed = labels.filter((l) => renamed(text.relabel, l.base) !== null).length;
  const q = query.trim().toLowerCase();
  const shown = q === '' ? labels : labels.filter((l) => [l.base, l.shown, text.relabel[l.base] ?? ''].some((s) => s.toLowerCase().includes(q)));
  const anyChange = changed > 0 || hidden.size > 0 || added.length > 0;
  const resetAll = () => {
    sim.clearRelabels();
    for (const base of hidden) sim.toggleHideLabel(base);
    for (const a of added) sim.removeCustomLabel(a.id);
  };
  return (
    <details className="form-section figure-text" open>
      <summary>{t.t('图中文字与标签增改')}</summary>
      <div className="segments" role="radiogroup" aria-label={t.t('图中文字语言')}>
        {(['zh', 'en'] as const).map((lang) => (
          <button key={lang} type="button" role="radio" aria-checked={text.lang === lang} onClick={() => sim.setLang(lang)}>
            {t.t(lang === 'zh' ? '中文' : 'English')}
          </button>
        ))}
      </div>
      <p className="text-summary">
        {anyChange ? t.t('已改 {0} · 移除 {1} · 新增 {2}', [changed, hidden.size, added.length]) : t.t('{0} 处可改', [labels.length])}
      </p>
      {labels.length > SEARCH_FROM && (
        <input type="search" aria-label={t.t('搜索标签')} placeholder={t.t('搜索标签')} value={query} onChange={(e) => setQuery(e.target.value)} />
      )}
      <div className="label-rows">
        {shown.map((l) => {
          const removed = hidden.has(l.base);
          return (
            <div key={l.base} className="label-row" data-removed={removed}>
              <span className="label-base">{l.base}</span>
              <TextBox
                label={t.t('把「{0}」改成', [l.base])}
                placeholder={removed ? t.t('（已从图中移除）') : l.base}
                value={removed ? '' : (text.relabel[l.base] ?? '')}
                maxLength={LABEL_MAX}
                disabled={removed}
                onCommit={(name) => sim.setRelabel(l.base, name === l.base ? '' : name)}
              />
              <button type="button" onClick={() => sim.toggleHideLabel(l.base)}>
                {t.t(removed ? '恢复' : '移除')}
              </button>
            </div>
          );
        })}
      </div>
      {bulk === null ? (
        <button type="button" disabled={labels.length === 0} onClick={() => setBulk(labels.map((l) => renamed(text.relabel, l.base) ?? '').join('\n'))}>
          {t.t('批量改名')}
        </button>
      ) : (
        <div className="bulk-relabel">
          <textarea aria-label={t.t('批量改名')} rows={Math.min(14, Math.max(4, labels.length))} value={bulk} onChange={(e) => setBulk(e.target.value)} />
          <button
            type="button"
            onClick={() => {
              sim.setRelabels(bulkRelabels(labels, bulk));
              setBulk(null);
            }}
          >
            {t.t('应用')}
          </button>
          <button type="button" onClick={() => setBulk(null)}>
            {t.t('取消')}
          </button>
        </div>
      )}
      {added.map((a) => (
        <AddedLabelRow key={a.id} label={a} panels={result?.panelCount ?? 1} />
      ))}
      <div className="action-row">
        <button type="button" onClick={() => sim.addCustomLabel({})}>
          {t.t('+ 新增自定义标签')}
        </button>
        <button type="button" disabled={!anyChange} onClick={resetAll}>
          {t.t('全部还原')}
        </button>
      </div>
    </details>
  );
}
