// The edit rules of a module, as the core exports them. Only the statistical chart has rules.
import type { ModuleMeta } from '../catalogue/catalogue';
import type { CoreModule, ModuleRules } from '../core/types';

export function rulesOf(core: CoreModule, meta: ModuleMeta): ModuleRules | null {
  if (!meta.hasRules) return null;
  if (meta.id === 'stats') return core.statsRules;
  return null;
}
