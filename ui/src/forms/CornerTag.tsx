// The corner-tag section: where the simulated tag sits and its tone.
import { useApp } from '../app/AppContext';
import { useStore } from '../state/useStore';

const CORNERS = [
  { id: 'tr', label: '右上角' },
  { id: 'tl', label: '左上角' },
];
const TONES = [
  { id: 'dark', label: '深色' },
  { id: 'light', label: '浅色' },
];

export function CornerTag() {
  const { sim, translator: t } = useApp();
  const tag = useStore(sim, (s) => s.spec.tag);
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
        {segment('位置', CORNERS, tag.corner, (corner) => sim.setTag({ corner }))}
      </div>
      <div className="field">
        <div className="field-label">{t.t('色调')}</div>
        {segment('色调', TONES, tag.tone, (tone) => sim.setTag({ tone }))}
      </div>
      <p className="field-help">{t.t('角标位于顶部独立栏内，不遮挡图像面板。')}</p>
    </details>
  );
}
