import { beforeAll, describe, expect, it } from 'vitest';
import type { BoardPlan, BoardSlot, SlotContent } from '../board/types';
import { catalogueOf, type Catalogue } from '../catalogue/catalogue';
import { loadTestCore } from '../core/testCore';
import type { CoreModule } from '../core/types';
import { DEFAULT_TAG, type FigureSpec } from '../spec/figureSpec';
import { BoardStore, FIRST_BOARD_SCALE } from './BoardStore';

const flush = () => new Promise((r) => setTimeout(r, 0));
const COHORT = 'CH-2026-8A1B';
const ENTROPY = '0123456789abcdef';

let core: CoreModule;
let catalogue: Catalogue;
beforeAll(async () => {
  core = await loadTestCore();
  catalogue = catalogueOf(core);
});

interface Render {
  plan: BoardPlan;
  scale: number;
  resolve(answer: unknown): void;
}

function setup() {
  const renders: Render[] = [];
  let clock = 1_700_000_000_000;
  const store = new BoardStore({
    engine: {
      renderBoard: (plan, scale) => new Promise((resolve) => renders.push({ plan: plan as BoardPlan, scale, resolve })),
      exportBoard: async () => null,
    },
    core,
    module: (id) => (catalogue.has(id) ? { name: catalogue.meta(id).name, seedPrefix: catalogue.meta(id).seedPrefix } : null),
    lang: 'zh',
    entropy: () => ENTROPY,
    now: () => clock++,
    devicePixelRatio: () => 1,
  });
  return { store, renders };
}

/** A board answer for the plan: drawn slots get letters in order. */
function answer(plan: BoardPlan, scale: number, ready = true, checkCode = 'ABCD-0001') {
  return {
    width: Math.round(800 * scale),
    height: Math.round(600 * scale),
    scale,
    rgba: new Uint8Array(4),
    plan,
    slots: plan.slots.map((s, i) => ({ id: s.id, label: String.fromCharCode(65 + i), holds: 'simulated', line: '', notes: [] })),
    simulated: plan.slots.map((_, i) => String.fromCharCode(65 + i)),
    checkCode,
    ready,
    warnings: [],
  };
}

const ids = (store: BoardStore) => store.snapshot.plan.slots.map((s) => s.id);
const simSpec = (seedCode: string): FigureSpec => ({ moduleId: 'stats', seedCode, params: { n: 5 }, style: {}, purpose: 'layout', tag: { ...DEFAULT_TAG } });

function withSlots(n: number) {
  const setupResult = setup();
  for (let i = 0; i < n; i++) setupResult.store.addSim(simSpec(`ST-2026-${String(i).padStart(4, '0')}`), `图 ${i + 1}`);
  return setupResult;
}

describe('BoardStore', () => {
  it('replaces the plan by a template and renders it at the first scale', () => {
    const { store, renders } = withSlots(2);
    store.useTemplate('C');
    expect(store.snapshot.plan).toEqual(core.boardTemplatePlan('C', 'zh', ENTROPY));
    expect(renders.at(-1)).toMatchObject({ plan: store.snapshot.plan, scale: FIRST_BOARD_SCALE });
    store.useTemplate('');
    expect(store.snapshot.plan.slots).toEqual([]);
  });

  it('gives a replaced slot its simulated spec back on revert', () => {
    const { store } = withSlots(1);
    const [slot] = store.snapshot.plan.slots;
    const spec = (slot.content as Extract<SlotContent, { kind: 'sim' }>).spec;
    const measured: SlotContent = { kind: 'measured', spec: { source: 'a'.repeat(64) }, name: '体重.csv' };
    store.replaceWith(slot.id, measured);
    expect(store.snapshot.plan.slots[0]).toMatchObject({ content: measured, placeholder: spec });
    // a second replacement keeps the placeholder of the first
    store.replaceWith(slot.id, { ...measured, name: '体重 2.csv' });
    store.revert(slot.id);
    const back = store.snapshot.plan.slots[0];
    expect(back.content).toEqual({ kind: 'sim', spec });
    expect(back.placeholder).toBeUndefined();
  });

  it('refuses a 17th slot', () => {
    const { store } = withSlots(16);
    expect(store.addSim(simSpec('ST-2026-FFFF'), '多余')).toBe(false);
    expect(store.addModule('ivis')).toBe(false);
    expect(store.snapshot.plan.slots).toHaveLength(16);
    expect(new Set(ids(store)).size).toBe(16);
  });

  it.each([
    // slot, step → order, renders
    [0, -1, [0, 1, 2], 0],
    [2, 1, [0, 1, 2], 0],
    [0, 1, [1, 0, 2], 1],
    [2, -1, [0, 2, 1], 1],
  ] as const)('moves slot %d by %d', (index, step, order, rendered) => {
    const { store, renders } = withSlots(3);
    const before = ids(store);
    const count = renders.length;
    store.move(before[index], step);
    expect(ids(store)).toEqual(order.map((i) => before[i]));
    expect(renders.length - count).toBe(rendered);
  });

  it('renders every plan change but not a new name', () => {
    const { store, renders } = withSlots(1);
    store.link();
    const count = renders.length;
    store.rename('x'.repeat(90));
    expect(store.snapshot.plan.name).toBe('x'.repeat(80));
    expect(renders.length).toBe(count);
    expect(store.snapshot.linkReport).not.toBeNull();
    store.setColumns(9);
    expect(store.snapshot.plan.columns).toBe(4);
    expect(renders.length).toBe(count + 1);
    expect(store.snapshot.linkReport).toBeNull();
  });

  it('keeps the link report until the plan changes', () => {
    const { store } = withSlots(2);
    store.link();
    expect(store.snapshot.linkReport).toEqual(core.boardLinkDesign(store.snapshot.plan).report);
    store.patchSlot(ids(store)[0], { title: '新标题' });
    expect(store.snapshot.linkReport).toBeNull();
  });

  it('drops a render answer that a newer one overtook', async () => {
    const { store, renders } = withSlots(1);
    store.addSim(simSpec('ST-2026-0002'), '图 2');
    const [older, newer] = renders.slice(-2);
    newer.resolve(answer(newer.plan, newer.scale, true, 'NEWR-0002'));
    await flush();
    older.resolve(answer(older.plan, older.scale, true, 'OLDR-0001'));
    await flush();
    expect(store.snapshot.result?.checkCode).toBe('NEWR-0002');
    expect(store.snapshot.result?.slots.map((s) => s.label)).toEqual(['A', 'B']);
  });

  it('clears the preview when an answer has nothing to draw', async () => {
    const { store, renders } = withSlots(1);
    renders.at(-1)!.resolve(answer(renders.at(-1)!.plan, FIRST_BOARD_SCALE));
    await flush();
    expect(store.figure.snapshot.image).not.toBeNull();
    store.patchSlot(ids(store)[0], { content: { kind: 'empty' } });
    const last = renders.at(-1)!;
    expect(last.scale).not.toBe(FIRST_BOARD_SCALE); // the size is known now
    last.resolve({ ...answer(last.plan, last.scale, false), width: 1, height: 1 });
    await flush();
    expect(store.figure.snapshot.image).toBeNull();
    expect(store.snapshot.result?.ready).toBe(false);
    store.addSim(simSpec('ST-2026-0003'), '图 3');
    expect(renders.at(-1)!.scale).toBe(FIRST_BOARD_SCALE);
  });

  it.each([
    ['ivis', COHORT],
    ['survival', COHORT],
    ['stats', undefined],
  ])('gives a new %s slot the board cohort %s', (moduleId, cohort) => {
    const { store } = setup();
    store.setConditions({ groups: ['对照', '处理'], effect: [1, 0.5], cohortCode: COHORT });
    expect(store.addModule(moduleId)).toBe(true);
    const slot: BoardSlot = store.snapshot.plan.slots[0];
    expect(slot.title).toBe(catalogue.meta(moduleId).name);
    expect(slot.content.kind).toBe('sim');
    const spec = (slot.content as Extract<SlotContent, { kind: 'sim' }>).spec;
    expect(spec.moduleId).toBe(moduleId);
    expect(spec.params.cohortCode).toBe(cohort);
  });

  it('ends editing of a removed slot', () => {
    const { store } = withSlots(2);
    const [first] = ids(store);
    store.setEditing(first);
    store.remove(first);
    expect(store.snapshot.editing).toBeNull();
    expect(ids(store)).toHaveLength(1);
  });
});
