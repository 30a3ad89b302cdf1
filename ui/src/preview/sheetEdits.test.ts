import { beforeAll, describe, expect, it } from 'vitest';
import { catalogueOf, type Catalogue } from '../catalogue/catalogue';
import { loadTestCore } from '../core/testCore';
import type { CoreModule } from '../core/types';
import { SimulationStore, type RenderSummary } from '../state/SimulationStore';
import { currentOwner, PendingCellEdit, type Sheet } from './sheetEdits';

let core: CoreModule;
let catalogue: Catalogue;
beforeAll(async () => {
  core = await loadTestCore();
  catalogue = catalogueOf(core);
});

const sheet = (groups: number[]): Sheet => ({
  title: '体重变化（g）',
  decimals: 1,
  columns: groups.map((n, group) => ({
    group,
    label: `G${group}`,
    locked: false,
    cells: Array.from({ length: n }, () => ({ value: 1, baseline: 1, state: 'normal' as const })),
  })),
});

class Timers {
  due: (() => void)[] = [];
  setTimeout = (run: () => void) => this.due.push(run);
  clearTimeout = () => void (this.due = []);
}

function setup() {
  const sim = new SimulationStore({ catalogue, core, lang: 'zh' }, 'stats');
  sim.applyPreset('two');
  sim.setResult({ sheet: sheet([8, 8]) } as unknown as RenderSummary, null);
  const timers = new Timers();
  const pending = new PendingCellEdit(sim, timers);
  const edit = { kind: 'point', group: 0, index: 3, value: 5, was: 1 };
  return { sim, timers, pending, edit, owner: currentOwner(sim)! };
}

const pins = (sim: SimulationStore) => (sim.snapshot.spec.params.groups as { pins: unknown[] }[])[0].pins;

describe('PendingCellEdit', () => {
  it('sends the edit when due, into the sheet it was typed in', () => {
    const { sim, timers, pending, edit, owner } = setup();
    pending.schedule(owner, edit);
    expect(pins(sim)).toEqual([]);
    timers.due.shift()!();
    expect(pins(sim)).toEqual([{ i: 3, v: 5, manual: true, locked: false, was: 1 }]);
  });

  it.each([
    ['another module', (sim: SimulationStore) => sim.setModule('foundation')],
    ['a sheet of another shape', (sim: SimulationStore) => sim.setResult({ sheet: sheet([8, 8, 8]) } as unknown as RenderSummary, null)],
    ['a read-only sheet', (sim: SimulationStore) => sim.setResult({ sheet: { ...sheet([]), readOnly: 'x' } } as unknown as RenderSummary, null)],
  ])('drops the edit after a move to %s', (_name, move) => {
    const { sim, timers, pending, edit, owner } = setup();
    pending.schedule(owner, edit);
    move(sim);
    const spec = sim.snapshot.spec;
    pending.flush(); // the cell disappearing flushes
    expect(sim.snapshot.spec).toBe(spec);
    expect(timers.due).toEqual([]);
    sim.setModule('stats');
    expect(pins(sim)).toEqual([]);
  });

  it('cancels on Escape and replaces an older pending edit', () => {
    const { sim, timers, pending, edit, owner } = setup();
    pending.schedule(owner, edit);
    pending.cancel();
    expect(pending.waiting).toBe(false);
    pending.schedule(owner, edit);
    pending.schedule(owner, { ...edit, value: 6 });
    expect(timers.due).toHaveLength(1);
    timers.due.shift()!();
    expect(pins(sim)).toMatchObject([{ i: 3, v: 6 }]);
  });
});
