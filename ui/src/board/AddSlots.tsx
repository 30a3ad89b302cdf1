// Adding slots: the generate tab's current figure, or a placeholder of a module chosen from the
// grouped module list. Both stop at the slot limit.
import { useState } from 'react';
import { useApp } from '../app/AppContext';
import { isBuilt, pickerGroups } from '../forms/modulePicker';
import { useStore } from '../state/useStore';
import { MAX_SLOTS } from './types';

export function AddSlots() {
  const { board, sim, catalogue, translator: t } = useApp();
  const full = useStore(board, (s) => s.plan.slots.length >= MAX_SLOTS);
  const groups = pickerGroups(catalogue, '', '');
  const [moduleId, setModuleId] = useState(() => groups.flatMap((g) => g.modules).find(isBuilt)?.id ?? '');
  const addCurrent = () => {
    const spec = sim.snapshot.spec;
    board.addSim(spec, t.t(catalogue.meta(spec.moduleId).name));
  };
  return (
    <div className="add-slots">
      <button type="button" disabled={full} onClick={addCurrent}>
        {t.t('加入「生成」页当前的图')}
      </button>
      <label className="field">
        <span className="field-label">{t.t('或加一个模块的占位')}</span>
        <span className="action-row">
          <select aria-label={t.t('或加一个模块的占位')} className="module-list" value={moduleId} onChange={(e) => setModuleId(e.target.value)}>
            {groups.map((g) => (
              <optgroup key={g.id} label={t.t(g.label)}>
                {g.modules.map((m) => (
                  <option key={m.id} value={m.id} disabled={!isBuilt(m)}>
                    {isBuilt(m) ? t.t(m.name) : t.t('{0}（尚未实现）', [t.t(m.name)])}
                  </option>
                ))}
              </optgroup>
            ))}
          </select>
          <button type="button" disabled={full || moduleId === ''} onClick={() => board.addModule(moduleId)}>
            {t.t('添加')}
          </button>
        </span>
      </label>
    </div>
  );
}
