// Presets and sample actions of the side panel: the preset list (with "modified" while the
// parameters left the preset), randomise-all and restore-preset.
import { useApp } from '../app/AppContext';
import { useStore } from '../state/useStore';

export const MODIFIED = '已修改';

export function SampleActions() {
  const { sim, catalogue, translator: t } = useApp();
  const moduleId = useStore(sim, (s) => s.spec.moduleId);
  const presetId = useStore(sim, (s) => s.presetId);
  const meta = catalogue.meta(moduleId);
  return (
    <section className="sample-actions side-section">
      <label className="preset-field">
        <span>{t.t('预设')}</span>
        <select aria-label={t.t('预设')} value={presetId} onChange={(e) => e.target.value !== '' && sim.applyPreset(e.target.value)}>
          {presetId === '' && <option value="">{t.t(MODIFIED)}</option>}
          {meta.presets.map((p) => (
            <option key={p.id} value={p.id}>
              {t.t(p.label)}
            </option>
          ))}
        </select>
      </label>
      <div className="action-row">
        <button type="button" onClick={() => sim.randomizeAll()}>
          {t.t('全部随机')}
        </button>
        {meta.hasClear && (
          <button type="button" onClick={() => sim.clear()}>
            {t.t('清空')}
          </button>
        )}
        <button type="button" onClick={() => sim.applyPreset(presetId || (meta.presets[0]?.id ?? ''))}>
          {t.t('恢复预设')}
        </button>
      </div>
    </section>
  );
}

/** The lock toggle of the toolbar. */
export function LockToggle() {
  const { sim, translator: t } = useApp();
  const locked = useStore(sim, () => sim.seedLocked);
  return (
    <button
      type="button"
      className="lock-toggle"
      aria-pressed={locked}
      title={t.t(locked ? '当前随机样本已锁定，点击解锁' : '锁定当前随机样本，防止误触换样或全部随机')}
      onClick={() => sim.toggleSeedLock()}
    >
      {t.t(locked ? '样本已锁定' : '锁定当前样本')}
    </button>
  );
}

/** The new-sample button of the toolbar. */
export function NewSampleButton({ disableWhenLocked = false }: { disableWhenLocked?: boolean }) {
  const { sim, translator: t } = useApp();
  const locked = useStore(sim, () => sim.seedLocked);
  return (
    <button type="button" disabled={disableWhenLocked && locked} onClick={() => sim.newSeed()}>
      {t.t('换一批随机样本')}
    </button>
  );
}
