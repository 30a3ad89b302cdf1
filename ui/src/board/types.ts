// The board's plan as the core normalises it, and what the engine answers about it.
import type { OutputFile } from '../files/fileAccess';

export type { BoardPlan, BoardSlot, BoardTemplate, DesignConditions, LinkReportEntry, SlotContent } from '../core/board';

/** What a slot came to in the last render. */
export type SlotHolds = 'simulated' | 'measured' | 'empty' | 'error';

export interface RenderedSlot {
  id: string;
  /** Drawn slots only. */
  label?: string | null;
  holds: SlotHolds;
  line: string;
  notes: string[];
  rect?: { x: number; y: number; width: number; height: number };
}

/** A board render without its pixels. */
export interface BoardResult {
  width: number;
  height: number;
  scale: number;
  slots: RenderedSlot[];
  simulated: string[];
  checkCode: string;
  ready: boolean;
  warnings: string[];
}

export interface BoardExportAnswer {
  baseName: string;
  files: OutputFile[];
  fingerprints: string[];
  width: number;
  height: number;
  simulated: string[];
  warnings?: string[];
  ms: number;
}

export interface BoardExportOptions {
  scale: 1 | 2 | 3 | 4 | 5;
  dpi: 150 | 300 | 600;
}

export const MAX_SLOTS = 16;
