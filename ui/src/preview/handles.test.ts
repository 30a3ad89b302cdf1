import { beforeAll, describe, expect, it } from 'vitest';
import { catalogueOf } from '../catalogue/catalogue';
import { loadTestCore } from '../core/testCore';
import type { CoreModule } from '../core/types';
import { SimulationStore } from '../state/SimulationStore';
import { handleBox, HandleDrag, pointerRow, valueAtRow, type Handle } from './handles';

let core: CoreModule;
beforeAll(async () => {
  core = await loadTestCore();
});

const handle = (axis: Partial<Handle['axis']>, extra: Partial<Handle> = {}): Handle => ({
  kind: 'mean',
  group: 0,
  index: -1,
  x: 100,
  y: 50,
  rx: 10,
  ry: 5,
  value: 1.2,
  factor: 0,
  axis: { y0: 400, y1: 100, v0: 0, v1: 3, log: false, ...axis },
  ...extra,
});

describe('handle geometry', () => {
  it('places the box in percent of the render', () => {
    expect(handleBox(handle({}), 400, 200)).toEqual({ left: 22.5, top: 22.5, width: 5, height: 5 });
  });

  it.each([
    ['on the lower row', {}, {}, 400, 0],
    ['on the upper row', {}, {}, 100, 3],
    ['beyond the upper row', {}, {}, 0, 4],
    ['halfway on a log axis from 1 to 100', { v0: 1, v1: 100, log: true }, {}, 250, 10],
    ['with a display factor of 2', {}, { factor: 2 }, 250, 0.75],
  ])('%s', (_name, axis, extra, row, value) => {
    expect(valueAtRow(handle(axis, extra), row)).toBeCloseTo(value, 10);
  });

  it('reads the pointer row through the displayed size', () => {
    // a 500 px tall render shown 250 px tall, 40 px down the page
    expect(pointerRow(140, 40, 250, 500)).toBe(200);
  });
});

describe('HandleDrag', () => {
  it('sends at most one edit per frame, the latest position, and the last one on release', () => {
    const sent: unknown[] = [];
    const frames: (() => void)[] = [];
    const drag = new HandleDrag(handle({}), { p: 1 }, (edit, base) => sent.push([edit, base]), (run) => frames.push(run));
    drag.move(1.5);
    drag.move(1.7);
    expect(frames).toHaveLength(1);
    frames.shift()!();
    expect(sent).toEqual([[{ kind: 'mean', group: 0, value: 1.7, was: 1.2 }, { p: 1 }]]);
    drag.move(2);
    drag.end();
    frames.shift()?.(); // the frame after release sends nothing more
    expect(sent.map((s) => (s as [{ value: number }])[0].value)).toEqual([1.7, 2]);
    drag.move(3);
    expect(sent).toHaveLength(2);
  });

  it('moves a stats mean by the drag once, however many frames the drag takes', () => {
    const sim = new SimulationStore({ catalogue: catalogueOf(core), core, lang: 'zh' }, 'stats');
    sim.applyPreset('two'); // control mean 1.2
    const frames: (() => void)[] = [];
    const h = handle({}, { value: 1.2 });
    const drag = new HandleDrag(h, sim.snapshot.spec.params, (e, b) => sim.applyEdit(e, b), (run) => frames.push(run));
    for (const v of [1.4, 1.6, 1.8, 2.0]) {
      drag.move(v);
      frames.shift()!();
    }
    drag.end();
    const groups = sim.snapshot.spec.params.groups as { mean: number }[];
    expect(groups[0].mean).toBe(2);
    expect(sim.snapshot.spec.history?.map((e) => e.text)).toEqual(['「对照」均值：1.2 → 2']);
  });
});
