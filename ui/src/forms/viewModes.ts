// The view modes a module offers: the raw acquisition view only where the module has an
// instrument profile.
import type { ModuleMeta } from '../catalogue/catalogue';

export interface ViewMode {
  id: string;
  label: string;
  title?: string;
}

const BASE_MODES: readonly ViewMode[] = [
  { id: 'clean_annotated', label: '干净+标注版' },
  { id: 'clean', label: '干净无标注图' },
  { id: 'optimized', label: '独立标注版' },
];

const RAW_MODE: ViewMode = { id: 'raw', label: '原始采集图', title: '展示原始采集视图（不含仪器品牌与序列号印章）' };

/** Whether the catalogue gives the module an instrument profile. */
export function hasInstrumentProfile(meta: ModuleMeta): boolean {
  return (meta.instrumentProfiles?.length ?? 0) > 0;
}

export function viewModes(meta: ModuleMeta): readonly ViewMode[] {
  return hasInstrumentProfile(meta) ? [...BASE_MODES, RAW_MODE] : BASE_MODES;
}
