// The module catalogue as the page holds it: the engine's metas in catalogue order and the
// picker groups, as the core exports them, looked up by id.
import type { CoreModule } from '../core/types';

/** A named set of parameters and style of a module. */
export interface Preset {
  id: string;
  label: string;
  labelEn: string;
  params?: Record<string, unknown>;
  style?: Record<string, unknown>;
}

/** The descriptive record of one module, as the engine exports it. */
export interface ModuleMeta {
  id: string;
  name: string;
  nameEn: string;
  summary?: string;
  summaryEn?: string;
  seedPrefix: string;
  algoVersion: string;
  hasClear: boolean;
  hasRules: boolean;
  paramSchema: { groups: unknown[] };
  styleSchema: { groups: unknown[] };
  presets: Preset[];
  /** Ids of the module's instrument profiles, when the catalogue gives any. */
  instrumentProfiles?: string[];
}

/** One group of the module picker. */
export interface PickerGroup {
  id: string;
  label: string;
  labelEn: string;
  modules: string[];
}

export interface CatalogueData {
  modules: ModuleMeta[];
  groups: PickerGroup[];
}

/** Lookup over the catalogue; unknown ids fall back to the first module. */
export class Catalogue {
  private readonly byId: Map<string, ModuleMeta>;

  constructor(readonly data: CatalogueData) {
    this.byId = new Map(data.modules.map((m) => [m.id, m]));
  }

  has(id: string): boolean {
    return this.byId.has(id);
  }

  meta(id: string): ModuleMeta {
    return this.byId.get(id) ?? this.data.modules[0];
  }

  get first(): ModuleMeta {
    return this.data.modules[0];
  }
}

/** The catalogue the core holds. */
export function catalogueOf(core: CoreModule): Catalogue {
  return new Catalogue(core.catalogue() as CatalogueData);
}
