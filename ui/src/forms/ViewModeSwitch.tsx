// The radio group of view modes above a preview.
import { useApp } from '../app/AppContext';
import { viewModeOf } from '../spec/figureSpec';
import { useStore } from '../state/useStore';
import { viewModes } from './viewModes';

export function ViewModeSwitch() {
  const { sim, catalogue, translator: t } = useApp();
  const moduleId = useStore(sim, (s) => s.spec.moduleId);
  const current = useStore(sim, (s) => viewModeOf(s.spec));
  return (
    <div className="view-modes segments" role="radiogroup" aria-label={t.t('图像呈现模式')}>
      {viewModes(catalogue.meta(moduleId)).map((m) => (
        <button
          key={m.id}
          type="button"
          role="radio"
          aria-checked={current === m.id}
          title={m.title ? t.t(m.title) : undefined}
          onClick={() => sim.setViewMode(m.id)}
        >
          {t.t(m.label)}
        </button>
      ))}
    </div>
  );
}
