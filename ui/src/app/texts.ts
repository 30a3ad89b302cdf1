// The Chinese keys of the shell's fixed texts, in display order where order matters.
import type { SimulationTab, Track } from '../state/SimulationStore';
import type { MeasuredTab } from '../state/MeasuredStore';

export const PRODUCT_NAME = 'Tessaly';

export const TRACKS: readonly { id: Track; label: string; title: string }[] = [
  { id: 'sim', label: '教学模拟', title: '由算法生成的数据，所有输出带模拟标识' },
  { id: 'measured', label: '实测分析', title: '导入自己的数据做分析，数值不能改，处理留记录' },
];

export const SIMULATION_TABS: readonly { id: SimulationTab; label: string }[] = [
  { id: 'generate', label: '生成' },
  { id: 'results', label: '分析结果' },
  { id: 'layout', label: '拼版' },
  { id: 'export', label: '导出' },
  { id: 'verify', label: '校验' },
  { id: 'guide', label: '使用说明' },
];

export const MEASURED_TABS: readonly { id: MeasuredTab; label: string }[] = [
  { id: 'data', label: '数据与图' },
  { id: 'results', label: '结果与记录' },
  { id: 'robustness', label: '稳健性与补样' },
  { id: 'export', label: '导出' },
];

export const LANE_TAB = '条带定量';

/** The language button: its face and title per interface language. */
export const LANGUAGE_BUTTON = {
  zh: { face: 'EN', title: 'Switch the interface to English (the window reloads)' },
  en: { face: '中文', title: '切换到中文界面（窗口会重新载入）' },
} as const;

export const PROJECT_NAME_MAX = 60;
