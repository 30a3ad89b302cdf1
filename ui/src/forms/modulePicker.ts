// The module picker's lists: catalogue groups in picker order, narrowed by the search, and
// which modules can be chosen yet.
import type { Catalogue, ModuleMeta } from '../catalogue/catalogue';

export const OTHER_GROUP = { id: 'other', label: '其他实验模块' };

/**
 * Whether the engine can draw the module yet. A catalogue entry that carries no parameter
 * schema has no generator behind it; the engine answers it with "模块尚未实现".
 */
export function isBuilt(meta: ModuleMeta): boolean {
  return meta.paramSchema.groups.length > 0;
}

export interface PickerGroupView {
  id: string;
  label: string;
  modules: ModuleMeta[];
}

const contains = (text: string | undefined, query: string) => (text ?? '').toLowerCase().includes(query);

function matches(meta: ModuleMeta, query: string, withSummary: boolean): boolean {
  return (
    contains(meta.name, query) ||
    contains(meta.nameEn, query) ||
    contains(meta.id, query) ||
    (withSummary && (contains(meta.summary, query) || contains(meta.summaryEn, query)))
  );
}

/** The picker's groups: those of the catalogue, then the modules of no group; empty ones dropped. */
export function pickerGroups(catalogue: Catalogue, query: string, currentId: string): PickerGroupView[] {
  const q = query.trim().toLowerCase();
  const keep = (m: ModuleMeta) => m.id === currentId || q === '' || matches(m, q, true);
  const grouped = new Set<string>();
  const groups: PickerGroupView[] = catalogue.data.groups.map((g) => {
    g.modules.forEach((id) => grouped.add(id));
    return { id: g.id, label: g.label, modules: g.modules.filter((id) => catalogue.has(id)).map((id) => catalogue.meta(id)) };
  });
  groups.push({ ...OTHER_GROUP, modules: catalogue.data.modules.filter((m) => !grouped.has(m.id)) });
  return groups.map((g) => ({ ...g, modules: g.modules.filter(keep) })).filter((g) => g.modules.length > 0);
}

/** The module that typing a query selects at once: the first buildable one whose name or id matches. */
export function typedModule(catalogue: Catalogue, query: string): ModuleMeta | null {
  const q = query.trim().toLowerCase();
  if (q === '') return null;
  return catalogue.data.modules.find((m) => isBuilt(m) && matches(m, q, false)) ?? null;
}
