// The board rules reach the page through the WebAssembly core with the engine's answers.
import { beforeAll, describe, expect, it } from 'vitest';
import { loadTestCore } from './testCore';
import type { CoreModule } from './types';

let core: CoreModule;
beforeAll(async () => {
  core = await loadTestCore();
});

const sim = (id: string, moduleId: string, params: Record<string, unknown>) => ({
  id,
  title: id,
  content: { kind: 'sim', spec: { moduleId, seedCode: 'ST-2026-0001', params, style: {} } },
});

describe('the board rules of the core', () => {
  it('lists the seven templates and builds their plans from the given entropy', () => {
    const templates = core.boardTemplates();
    expect(templates.map((t) => [t.id, t.columns, t.slots])).toEqual([
      ['A', 3, 11], ['B', 3, 7], ['C', 2, 6], ['D', 3, 6], ['E', 2, 4], ['F', 3, 6], ['G', 2, 3],
    ]);
    expect(templates[2].labelEn).toBe('C Tumour study in vivo');

    const plan = core.boardTemplatePlan('C', 'zh', 'abcd', 2026);
    expect(core.boardTemplatePlan('C', 'zh', 'abcd', 2026)).toEqual(plan);
    expect(plan.name).toBe('C 肿瘤体内研究 图版');
    expect(plan.slots.map((s) => s.span)).toEqual([2, 1, 1, 1, 1, 1]);
    const code = plan.conditions.cohortCode!;
    expect(code).toMatch(/^CH-2026-[0-9A-F]{4}$/);
    const bound = plan.slots.flatMap((s) => (s.content.kind === 'sim' && s.content.spec.params.cohortCode === code ? [s.content.spec.moduleId] : []));
    expect(bound).toEqual(['ivis', 'longitudinal', 'exvivo', 'histology', 'survival']);

    // Without entropy the core draws its own: two plans get different seed codes.
    const seeds = () => core.boardTemplatePlan('A', 'en').slots.map((s) => (s.content.kind === 'sim' ? s.content.spec.seedCode : ''));
    expect(seeds()).not.toEqual(seeds());
    expect(core.boardTemplatePlan('', 'en', 'x')).toMatchObject({ name: '未命名图版', columns: 2, purpose: 'layout', lang: 'en', slots: [] });
  });

  it('makes a module slot spec with the cohort code only for the cohort-bound modules', () => {
    expect(core.boardModuleSlotSpec('ivis', 'IV-2026-00A7', 'ch-2026-8a1b')).toEqual({
      moduleId: 'ivis',
      seedCode: 'IV-2026-00A7',
      params: { cohortCode: 'CH-2026-8A1B' },
      style: {},
      purpose: 'layout',
      tag: { style: 'corner', corner: 'tr', tone: 'dark' },
    });
    expect(core.boardModuleSlotSpec('ivis', 'IV-2026-00A7', null)!.params).toEqual({});
    expect(core.boardModuleSlotSpec('stats', 'ST-2026-0001', 'CH-2026-8A1B')!.params.cohortCode).toBeUndefined();
    expect(core.boardModuleSlotSpec('nope', 'XX-2026-0001', null)).toBeNull();
    expect(['ivis', 'survival', 'stats', 'pdx'].map((id) => core.isCohortBoundModule(id))).toEqual([true, true, false, false]);
  });

  it('normalises plans, conditions and cohort codes', () => {
    const plan = core.boardNormalizePlan({ slots: [sim('a1', 'stats', {}), sim('a1', 'stats', {}), { id: '', content: { kind: 'sim' } }] });
    expect(plan.slots.map((s) => [s.id, s.content.kind])).toEqual([['a1', 'sim'], ['a1x', 'sim'], ['s3', 'empty']]);
    expect(core.boardNormalizeConditions({ groups: ['A'], effect: [3, 40], animalsPerGroup: 2 })).toEqual({
      groups: ['A', '处理'],
      effect: [1, 20],
      animalsPerGroup: 3,
    });
    expect(core.normalizeCohortCode('ch 2026 ab!')).toBe('CH2026AB');
    expect(core.normalizeCohortCode('---')).toBeNull();
  });

  it('links the design into simulated slots and reports every slot', () => {
    const plan = {
      slots: [
        sim('a', 'ivis', {}),
        sim('b', 'stats', { groups: [{ name: 'a', mean: 1 }, { name: 'b', mean: 2, pins: [{ i: 0, v: 3 }] }] }),
        sim('c', 'flow', {}),
        { id: 'd', title: 'd', content: { kind: 'measured', spec: {}, name: 'x.csv' } },
      ],
      conditions: { groups: ['对照', '治疗'], effect: [1, 0.5], cohortCode: 'CH-2026-8A1B' },
    };
    expect(core.boardLinkableCount(plan)).toBe(2);
    const { plan: linked, report } = core.boardLinkDesign(plan);
    expect(report.map((r) => [r.id, r.text])).toEqual([
      ['a', '已按 2 组的设计改写分组和效应（共享队列 CH-2026-8A1B）'],
      ['b', '有锁定的分组或手动改过的点，没有改动'],
      ['c', '这类图没有分组与效应的对应关系，保持原样'],
      ['d', '实测数据，不受设计联动影响'],
    ]);
    const ivis = linked.slots[0].content;
    expect(ivis.kind === 'sim' && ivis.spec.params).toEqual({
      groups: 2,
      groupNames: ['对照', '治疗'],
      level: [3000, 1500],
      growth: [2.2, 1.6],
      cohortCode: 'CH-2026-8A1B',
    });
  });
});
