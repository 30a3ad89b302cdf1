import { beforeAll, describe, expect, it } from 'vitest';
import { Catalogue, catalogueOf, type ModuleMeta } from '../catalogue/catalogue';
import { loadTestCore } from '../core/testCore';
import { isBuilt, pickerGroups, typedModule } from './modulePicker';

let catalogue: Catalogue;
beforeAll(async () => {
  catalogue = catalogueOf(await loadTestCore());
});

const ids = (groups: ReturnType<typeof pickerGroups>) => groups.map((g) => [g.id, g.modules.map((m) => m.id)]);

describe('module picker', () => {
  it('lists every catalogue module once, in the five groups, with foundation and stats choosable', () => {
    const groups = pickerGroups(catalogue, '', 'foundation');
    expect(groups.map((g) => g.id)).toEqual(['stats_ml', 'omics_sys', 'molecular', 'cellular', 'imaging_vivo']);
    expect(groups.flatMap((g) => g.modules)).toHaveLength(catalogue.data.modules.length);
    expect(groups[0].modules.slice(0, 2).map((m) => m.id)).toEqual(['stats', 'roc']);
    expect(catalogue.data.modules.filter(isBuilt).map((m) => m.id).sort()).toEqual(['foundation', 'stats']);
  });

  it('narrows by name, English name, id or summary, keeps the current module and drops empty groups', () => {
    expect(ids(pickerGroups(catalogue, 'CALIBRATION PAT', 'stats'))).toEqual([
      ['stats_ml', ['stats']],
      ['cellular', ['foundation']],
    ]);
    expect(ids(pickerGroups(catalogue, '伪彩', 'stats'))).toEqual([
      ['stats_ml', ['stats']],
      ['cellular', ['foundation']],
      ['imaging_vivo', ['ivis']],
    ]); // summary texts
    expect(ids(pickerGroups(catalogue, 'no such thing', 'stats'))).toEqual([['stats_ml', ['stats']]]);
  });

  it('collects modules outside every group in a last group', () => {
    const data = catalogue.data;
    const extra = { ...catalogue.meta('foundation'), id: 'extra' } as ModuleMeta;
    const c = new Catalogue({ modules: [...data.modules, extra], groups: data.groups });
    expect(ids(pickerGroups(c, 'extra', 'stats')).at(-1)).toEqual(['other', ['extra']]);
  });

  it.each([
    ['校准', 'foundation'],
    ['stat', 'stats'],
    ['western', null], // a module without a generator cannot be chosen by typing
    ['伪彩', null], // summaries do not choose
    ['', null],
  ])('typing %j chooses %j', (query, id) => {
    expect(typedModule(catalogue, query)?.id ?? null).toBe(id);
  });
});
