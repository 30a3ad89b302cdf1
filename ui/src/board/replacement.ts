// What a board slot can be replaced with: the measured track's current analysis. A lane
// quantification comes before a table analysis.
import type { LaneState } from '../state/LaneStore';
import type { MeasuredState } from '../state/MeasuredStore';
import type { SlotContent } from './types';

export function currentAnalysis(lanes: LaneState, measured: MeasuredState): Extract<SlotContent, { name: string }> | null {
  if (lanes.image && !lanes.image.refused && lanes.spec) return { kind: 'lanes', spec: lanes.spec, name: lanes.image.name };
  const { file, spec, result } = measured;
  if (file && !file.refused && spec && result?.ready) return { kind: 'measured', spec, name: file.name };
  return null;
}
