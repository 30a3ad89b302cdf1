import { beforeAll, describe, expect, it } from 'vitest';
import { catalogueOf } from '../catalogue/catalogue';
import { loadTestCore } from '../core/testCore';
import type { CoreModule } from '../core/types';
import {
  barKey,
  barValue,
  bulkNames,
  bulkText,
  enumControl,
  numberEntry,
  numericBounds,
  presetState,
  resizePatch,
  showWhenHolds,
  visibleGroups,
} from './formModel';
import type { Field, Schema } from './schema';

let core: CoreModule;
beforeAll(async () => {
  core = await loadTestCore();
});

const num: Field = { type: 'number', key: 'x', label: 'x', default: 3, min: 0, max: 10, step: 0.5 };

describe('number entries', () => {
  it.each([
    ['7.26', 7.5],
    ['12', 10],
    ['-3', 0],
    ['1e1', 10],
    [' 2.2 ', 2],
    ['abc', null],
    ['', null],
    ['-', null],
  ])('%j stores %j', (text, stored) => {
    expect(numberEntry(core, num, {}, text)).toBe(stored);
  });

  it('takes the narrower range of the limits', () => {
    expect(numberEntry(core, num, { max: 4 }, '9')).toBe(4);
  });

  it('derives the slider from sliderMin/sliderMax and a one-digit step over 400 positions', () => {
    const n: Field = { type: 'integer', key: 'n', label: 'n', min: 1, max: 10000, sliderMin: 2, sliderMax: 50, step: 1 };
    expect(numericBounds(n, {})).toMatchObject({ min: 1, max: 10000, lo: 2, hi: 50, sliderStep: 1 });
    const mean: Field = { type: 'number', key: 'm', label: 'm', min: -1e6, max: 1e6, step: 0.0001 };
    expect(numericBounds(mean, { sliderMin: 0.01, sliderMax: 16 })).toMatchObject({ lo: 0.01, hi: 16, sliderStep: 0.04 });
    expect(numericBounds(mean, {})).toMatchObject({ lo: -1e6, hi: 1e6, sliderStep: 5000 });
    // a slider range wholly above max collapses onto lo
    expect(numericBounds({ ...num, sliderMin: 20, sliderMax: 30 }, {})).toMatchObject({ lo: 20, hi: 20 });
  });

  it('disables presets outside the range and marks the one that equals the value', () => {
    expect(presetState(core, num, {}, 7.3, 7.5)).toEqual({ disabled: false, marked: true });
    expect(presetState(core, num, {}, 12, 10)).toEqual({ disabled: true, marked: false });
    expect(presetState(core, num, { max: 5 }, 6, 5)).toEqual({ disabled: true, marked: false });
  });
});

describe('visibility', () => {
  const fields: Field[] = [
    { type: 'enum', key: 'test', label: 't', options: [] },
    { type: 'enum', key: 'strategy', label: 's', showWhen: { key: 'test', value: 'auto' } },
    { type: 'number', key: 'alpha', label: 'a', showWhen: { key: 'test', value: ['welch', 'student'] } },
    { type: 'text', key: 'uid', label: 'u', hidden: true },
  ];
  it.each([
    ['auto', ['test', 'strategy']],
    ['welch', ['test', 'alpha']],
    ['student', ['test', 'alpha']],
    ['anova', ['test']],
  ])('with test=%s shows %j', (test, shown) => {
    const schema: Schema = { groups: [{ id: 'g', label: 'g', layer: 'layout', fields }] };
    expect(visibleGroups(schema, { test }, {}, '').flatMap((g) => g.fields.map((f) => f.key))).toEqual(shown);
  });

  it('hides what the limits hide under their path, and drops groups left empty', () => {
    const schema: Schema = {
      groups: [
        { id: 'a', label: 'a', layer: 'design', fields: [fields[0]] },
        { id: 'b', label: 'b', layer: 'layout', fields: [fields[3], { type: 'boolean', key: 'log', label: 'l' }] },
      ],
    };
    expect(visibleGroups(schema, {}, { 'style.log': { hidden: true } }, 'style.').map((g) => g.id)).toEqual(['a']);
    expect(visibleGroups(schema, {}, { log: { hidden: true } }, 'style.').map((g) => g.id)).toEqual(['a', 'b']);
    expect(showWhenHolds(fields[1], {})).toBe(false);
  });

  it('lays out up to four options as segments and more as a list', () => {
    const options = (n: number) => Array.from({ length: n }, (_, i) => ({ value: `${i}`, label: `${i}` }));
    expect(enumControl(options(4))).toBe('segments');
    expect(enumControl(options(5))).toBe('select');
  });

  it('applies to the real stats schema: yMin and yMax hidden while the axis is automatic', async () => {
    const stats = catalogueOf(core).meta('stats');
    const shown = (limits: Record<string, { hidden?: boolean }>) =>
      visibleGroups(stats.styleSchema as Schema, {}, limits, 'style.').flatMap((g) => g.fields.map((f) => f.key));
    expect(shown({ 'style.yMin': { hidden: true }, 'style.yMax': { hidden: true } })).not.toContain('yMin');
    expect(shown({})).toContain('yMin');
    // testStrategy shows only while test is auto
    expect(shown({})).not.toContain('testStrategy');
  });
});

describe('lists that follow a count', () => {
  const fields: Field[] = [
    { type: 'integer', key: 'lanes', label: 'l', min: 2, max: 6, step: 1 },
    { type: 'texts', key: 'names', label: 'n', lengthKey: 'lanes', default: '' },
    { type: 'vector', key: 'load', label: 'v', lengthKey: 'lanes', default: 1 },
    { type: 'tokens', key: 'marks', label: 'm', lengthKey: 'lanes', default: 'a', options: [{ value: 'a', label: 'a' }] },
    { type: 'vector', key: 'other', label: 'o', lengthKey: 'lanes' },
  ];
  const values = { lanes: 4, names: ['A', 'B', 'C', 'D'], load: [1, 2, 3, 4], marks: ['a', 'b', 'a', 'b'], other: [9] };

  it('removes the same position from every list of the old length', () => {
    expect(resizePatch(fields, values, 'lanes', { kind: 'remove', index: 1 })).toEqual({
      lanes: 3,
      names: ['A', 'C', 'D'],
      load: [1, 3, 4],
      marks: ['a', 'a', 'b'],
    });
  });

  it('appends defaults on add and swaps on move', () => {
    expect(resizePatch(fields, values, 'lanes', { kind: 'add' })).toMatchObject({ lanes: 5, names: ['A', 'B', 'C', 'D', ''], load: [1, 2, 3, 4, 1] });
    expect(resizePatch(fields, values, 'lanes', { kind: 'move', index: 0, by: 1 })).toEqual({
      names: ['B', 'A', 'C', 'D'],
      load: [2, 1, 3, 4],
      marks: ['b', 'a', 'a', 'b'],
    });
  });

  it.each([
    ['A,B,,C', 3, { min: 2, max: 6 }, { count: 4, names: ['A', 'B', '', 'C'] }],
    ['A，B\nC', 2, { min: 2, max: 6 }, { count: 3, names: ['A', 'B', 'C'] }],
    ['A', 3, { min: 2, max: 6 }, { count: 3, names: ['A', '', ''] }], // one name is below the range
    ['A,B,C,D', 3, null, { count: 3, names: ['A', 'B', 'C'] }], // the count cannot change
    ['  Long name here , x', 2, { min: 2, max: 6 }, { count: 2, names: ['Long', 'x'] }],
  ])('bulk %j with %i names', (text, current, range, expected) => {
    expect(bulkNames(text, 4, current, range)).toEqual(expected);
  });

  it('joins names for the bulk box, empty when all are empty', () => {
    expect(bulkText(['A', '', 'C'])).toBe('A，，C');
    expect(bulkText(['', ''])).toBe('');
  });
});

describe('bar editor', () => {
  const bar: Field = { type: 'vector', key: 'v', label: 'v', min: 0, max: 100, step: 0.1, sliderMax: 10 };
  it('maps the pointer height onto lo … top, snapped', () => {
    expect(barValue(core, bar, {}, 10, 0.5)).toBe(5);
    expect(barValue(core, bar, {}, 10, 1.7)).toBe(10);
    expect(barValue(core, bar, {}, 10, 0.333)).toBe(3.3);
  });
  it.each([
    ['ArrowUp', false, 5.1],
    ['ArrowLeft', false, 4.9],
    ['ArrowRight', true, 6],
    ['Home', false, 0],
    ['End', false, 100],
    ['a', false, null],
  ])('%s (shift %s) gives %j', (key, shift, expected) => {
    expect(barKey(core, bar, {}, 10, 5, key, shift)).toBe(expected);
  });
});
