// The module picker: the count, a search box that narrows the list and, while typing, chooses
// the first matching module, the grouped list, and the module's summary. Modules without a
// generator are listed but cannot be chosen.
import { useState } from 'react';
import { useApp } from '../app/AppContext';
import { useStore } from '../state/useStore';
import { isBuilt, pickerGroups, typedModule } from './modulePicker';

export function ModulePicker() {
  const { sim, catalogue, translator: t } = useApp();
  const moduleId = useStore(sim, (s) => s.spec.moduleId);
  const [query, setQuery] = useState('');
  const meta = catalogue.meta(moduleId);
  const summary = t.lang === 'en' && meta.summaryEn ? meta.summaryEn : meta.summary;
  return (
    <section className="module-picker side-section">
      <label className="picker-head">
        <span>{t.t('模块')}</span>
        <span className="count">{t.t('{0} 项', [catalogue.data.modules.length])}</span>
      </label>
      <input
        type="search"
        className="module-search"
        aria-label={t.t('搜索模块（如 ROC、生存、单细胞、WB）')}
        placeholder={t.t('搜索模块（如 ROC、生存、单细胞、WB）')}
        value={query}
        onChange={(e) => {
          setQuery(e.target.value);
          const typed = typedModule(catalogue, e.target.value);
          if (typed) sim.setModule(typed.id);
        }}
      />
      <select aria-label={t.t('模块')} className="module-list" value={moduleId} onChange={(e) => sim.setModule(e.target.value)}>
        {pickerGroups(catalogue, query, moduleId).map((g) => (
          <optgroup key={g.id} label={t.t(g.label)}>
            {g.modules.map((m) => {
              const built = isBuilt(m);
              return (
                <option key={m.id} value={m.id} disabled={!built} title={built ? undefined : t.t('模块尚未实现：{0}', [t.t(m.name)])}>
                  {built ? t.t(m.name) : t.t('{0}（尚未实现）', [t.t(m.name)])}
                </option>
              );
            })}
          </optgroup>
        ))}
      </select>
      {summary && <p className="module-summary">{summary}</p>}
    </section>
  );
}
