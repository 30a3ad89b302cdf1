// A typed cell's edit waits 180 ms for more keystrokes. It belongs to the module and sheet it
// was typed in: when it comes due after the user moved to another module or the sheet changed
// shape, it is dropped instead of landing in the wrong data.
import type { SimulationStore } from '../state/SimulationStore';

export const CELL_EDIT_DELAY_MS = 180;

/** The editable sheet of a render answer. */
export interface Sheet {
  title: string;
  decimals: number;
  readOnly?: string;
  unit?: string;
  columns: SheetColumn[];
}

export interface SheetColumn {
  group: number;
  label: string;
  locked: boolean;
  cells: { value: number; baseline: number | null; state: 'normal' | 'manual' | 'locked' | 'both' }[];
}

/** Which module and which sheet an edit was typed in. */
export interface SheetOwner {
  moduleId: string;
  sheet: string;
}

/** A sheet's identity: its title and its columns (group labels and lengths). */
export function sheetIdentity(sheet: Sheet): string {
  return JSON.stringify([sheet.title, sheet.columns.map((c) => [c.group, c.label, c.cells.length])]);
}

export function currentOwner(sim: Pick<SimulationStore, 'snapshot'>): SheetOwner | null {
  const sheet = sim.snapshot.result?.sheet as Sheet | null | undefined;
  if (!sheet || sheet.readOnly !== undefined) return null;
  return { moduleId: sim.snapshot.spec.moduleId, sheet: sheetIdentity(sheet) };
}

interface Timers {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(timer: unknown): void;
}

const realTimers: Timers = {
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (t) => clearTimeout(t as ReturnType<typeof setTimeout>),
};

/** The one pending cell edit of a sheet view. */
export class PendingCellEdit {
  private pending: { owner: SheetOwner; edit: Record<string, unknown> } | null = null;
  private timer: unknown = null;

  constructor(
    private readonly sim: Pick<SimulationStore, 'snapshot' | 'applyEdit'>,
    private readonly timers: Timers = realTimers,
  ) {}

  /** Replaces the pending edit; it is sent after the delay unless flushed or cancelled first. */
  schedule(owner: SheetOwner, edit: Record<string, unknown>): void {
    this.cancel();
    this.pending = { owner, edit };
    this.timer = this.timers.setTimeout(() => this.flush(), CELL_EDIT_DELAY_MS);
  }

  /** Sends the pending edit now, to its own module and sheet only; otherwise drops it. */
  flush(): void {
    const pending = this.pending;
    this.cancel();
    if (!pending) return;
    const here = currentOwner(this.sim);
    if (here && here.moduleId === pending.owner.moduleId && here.sheet === pending.owner.sheet) this.sim.applyEdit(pending.edit);
  }

  cancel(): void {
    if (this.timer !== null) this.timers.clearTimeout(this.timer);
    this.timer = null;
    this.pending = null;
  }

  get waiting(): boolean {
    return this.pending !== null;
  }
}
