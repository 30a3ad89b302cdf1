// The corner-tag section: where the simulated tag sits and its tone, for the current figure or
// for the board.
import { useApp } from '../app/AppContext';
import type { TagStyle } from '../spec/figureSpec';
import { useStore } from '../state/useStore';

const CORNERS = [
  { id: 'tr', label: '右上角' },
  { id: 'tl', label: '左上角' },
];
const TONES = [
  { id: 'dark', label: '深色' },
  { id: 'light', label: '浅色' },
];

/** The current figure's tag. */
export function CornerTag() {
  const { sim } = useApp();
  const tag = useStore(sim, (s) => s.spec.tag);
  return <CornerTagSection tag={tag} onChange={(partial) => sim.setTag(partial)} />;
}

export function CornerTagSection({ tag, onChange }: { tag: TagStyle; onChange(tag: Partial<TagStyle>): void }) {
  const { translator: t } = useApp();
  const segment = (label: string, items: typeof CORNERS, current: string, pick: (id: string) => void) => (
    <div className="segments" role="radiogroup" aria-label={t.t(label)}>
      {items.map((i) => (
        <button key={i.id} type="button" role="radio" aria-checked={current === i.id} onClick={() => pick(i.id)}>
          {t.t(i.label)}
        </button>
      ))}
    </div>
  );
  return (
    <details className="form-section corner-tag" open>
      <summary>
        {t.t('整图角标')}
        <span className="layer">{t.t('来源标注')}</span>
      </summary>
      <div className="field">
        <div className="field-label">{t.t('位置')}</div>
        {segment('位置', CORNERS, tag.corner, (corner) => onChange({ corner }))}
      </div>
      <div className="field">
        <div className="field-label">{t.t('色调')}</div>
        {segment('色调', TONES, tag.tone, (tone) => onChange({ tone }))}
      </div>
      <p className="field-help">{t.t('角标位于顶部独立栏内，不遮挡图像面板。')}</p>
    </details>
  );
}
