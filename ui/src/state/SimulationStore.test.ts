import { createHash } from 'node:crypto';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { catalogueOf, type Catalogue } from '../catalogue/catalogue';
import { loadTestCore } from '../core/testCore';
import type { CoreModule } from '../core/types';
import { viewModeOf, type FigureSpec } from '../spec/figureSpec';
import { SAMPLE_LOCKED, SimulationStore } from './SimulationStore';

let core: CoreModule;
let catalogue: Catalogue;
beforeAll(async () => {
  core = await loadTestCore();
  catalogue = catalogueOf(core);
});
afterEach(() => {
  vi.useRealTimers();
});

const store = (lang: 'zh' | 'en' = 'zh', first = 'foundation') =>
  new SimulationStore({ catalogue, core, lang, now: () => new Date(Date.UTC(2026, 0, 2)) }, first);

describe('SimulationStore start', () => {
  it('starts a module with a fresh seed code, its first preset and the page defaults', () => {
    const s = store().snapshot;
    expect(s).toMatchObject({ track: 'sim', tab: 'generate', projectName: '未命名', presetId: 'default', exportOptions: { scale: 2, dpi: 300 } });
    expect(s.spec.seedCode).toMatch(new RegExp(`^FD-${new Date().getFullYear()}-[0-9A-F]{4}$`));
    expect(core.normalizeSeedCode(s.spec.seedCode)).toBe(s.spec.seedCode);
    expect(s.spec).toMatchObject({ moduleId: 'foundation', viewMode: 'clean_annotated', purpose: 'teaching', tag: { style: 'corner', corner: 'tr', tone: 'dark' } });
    expect(s.spec.params).toMatchObject({ size: 'm', spots: 6, intensity: 0.8 });
    expect(s.spec.text).toBeUndefined(); // default text settings stay out of the spec
    expect(store('en').snapshot.spec.text).toEqual({ lang: 'en', relabel: {} });
  });

  it('starts with the first catalogue module when none is named', () => {
    expect(new SimulationStore({ catalogue, core, lang: 'zh' }).snapshot.spec.moduleId).toBe('wb');
  });
});

describe('SimulationStore edits', () => {
  it('normalises parameters through the core and shows every repair note as one warn notice', () => {
    const s = store();
    s.setParamsPatch({ spots: 99, intensity: 'x' });
    expect(s.snapshot.spec.params).toMatchObject({ spots: 24, intensity: 0.8 });
    expect(s.snapshot.presetId).toBe('');
    expect(s.snapshot.notice?.kind).toBe('warn');
    expect(s.snapshot.notice?.text.split('；').sort()).toEqual(['「峰值强度」不是数值，已恢复默认', '「光斑数」超出 0–24，已调整为 24'].sort());
  });

  it('clears through the module\'s own transform where it has one, and does nothing elsewhere', () => {
    const s = store();
    s.applyPreset('dense');
    const before = s.snapshot.spec.params;
    s.clear();
    expect(s.snapshot.spec.params).toEqual({ ...before, spots: 0 });
    expect(s.snapshot.presetId).toBe('');
    const stats = store('zh', 'stats');
    const statsBefore = stats.snapshot.spec;
    stats.clear();
    expect(stats.snapshot.spec).toBe(statsBefore);
  });

  it('keeps the preset id on a style change and applies a preset by id, falling back to the first', () => {
    const s = store();
    s.applyPreset('sparse');
    expect(s.snapshot.presetId).toBe('sparse');
    expect(s.snapshot.spec.params).toMatchObject({ spots: 3, intensity: 1 });
    s.setStyle('gamma', 1.5);
    expect(s.snapshot.presetId).toBe('sparse');
    s.applyPreset('no-such-preset');
    expect(s.snapshot.presetId).toBe('default');
    expect(s.snapshot.spec.params).toMatchObject({ spots: 6 });
    expect(s.snapshot.spec.style.gamma).toBe(1);
  });

  it('restores a module left with edits, while purpose, tag and text language follow the latest choice', () => {
    const s = store('zh', 'foundation');
    s.applyPreset('dense');
    s.setParam('spots', 20);
    const seed = s.snapshot.spec.seedCode;
    s.setModule('pca');
    expect(s.snapshot.spec.moduleId).toBe('pca');
    s.setPurpose('pipeline');
    s.setTag({ corner: 'bl' });
    s.setLang('en');
    s.setModule('no-such-module'); // ignored
    expect(s.snapshot.spec.moduleId).toBe('pca');
    s.setModule('foundation');
    const spec = s.snapshot.spec;
    expect(spec.params).toMatchObject({ spots: 20, intensity: 0.45 });
    expect(spec.seedCode).toBe(seed);
    expect(s.snapshot.presetId).toBe('');
    expect(spec).toMatchObject({ purpose: 'pipeline', tag: { corner: 'bl' }, text: { lang: 'en' } });
    expect(s.snapshot.result).toBeNull();
  });

  it('refuses a new sample and randomise-all while the sample is locked', () => {
    const s = store();
    s.toggleSeedLock();
    expect(s.snapshot.notice).toEqual({ kind: 'info', text: '已锁定当前随机样本' });
    const before = s.snapshot.spec;
    s.newSeed();
    s.randomizeAll();
    expect(s.snapshot.spec).toBe(before);
    expect(s.snapshot.notice).toEqual({ kind: 'warn', text: SAMPLE_LOCKED });
    s.toggleSeedLock();
    expect(s.snapshot.notice).toEqual({ kind: 'info', text: '已解除随机样本锁定' });
    s.newSeed();
    expect(s.snapshot.spec.seedCode).not.toBe(before.seedCode);
  });

  it('randomises free parameters within their schema and leaves fixed ones alone', () => {
    const s = store();
    s.setParam('size', 'l');
    const seed = s.snapshot.spec.seedCode;
    s.randomizeAll();
    const { params, seedCode } = s.snapshot.spec;
    expect(seedCode).not.toBe(seed);
    expect(params.size).toBe('l'); // fixed: the randomiser keeps the user's value
    expect(Number.isInteger(params.spots)).toBe(true);
    expect(params.spots as number).toBeGreaterThanOrEqual(0);
    expect(params.spots as number).toBeLessThanOrEqual(24);
    expect(s.snapshot.presetId).toBe('');
  });

  it('hashes the randomise seed text with its NUL byte intact', () => {
    const text = 'randomize\u0000FD-2026-0001';
    expect(core.sha256Hex(text)).toBe(createHash('sha256').update(Buffer.from(text, 'utf8')).digest('hex'));
  });

  it('edits figure-text settings and leaves them out again once they are the default', () => {
    const s = store();
    s.setRelabel('对照', 'Ctrl');
    s.toggleHideLabel('A');
    s.addCustomLabel({ text: 'n=3' });
    s.addCustomLabel({ text: 'p<0.05' });
    s.removeCustomLabel('lbl-1');
    s.updateCustomLabel('lbl-2', { bold: true });
    expect(s.snapshot.spec.text).toEqual({ lang: 'zh', relabel: { 对照: 'Ctrl' }, hidden: ['A'], added: [{ id: 'lbl-2', text: 'p<0.05', bold: true }] });
    s.clearRelabels();
    s.toggleHideLabel('A');
    s.removeCustomLabel('lbl-2');
    expect(s.snapshot.spec.text).toBeUndefined();
  });

  it('loads a spec into the generate tab of the simulation track and confirms its blot style', () => {
    const s = store();
    s.setTrack('measured');
    s.setTab('export');
    const spec = { ...s.snapshot.spec, moduleId: 'wb', params: {} };
    s.loadSpec(spec);
    expect(s.snapshot).toMatchObject({ track: 'sim', tab: 'generate', presetId: '', wbQualityConfirmed: { wb: true } });
    expect(s.snapshot.spec).toBe(spec);
  });

  it('opens a project with every field of its spec; one saved without a view mode shows the mode the engine draws', () => {
    const s = store('zh', 'stats');
    const { params, style } = s.snapshot.spec;
    const spec: FigureSpec = {
      moduleId: 'stats',
      seedCode: 'ST-2026-00A7',
      seedLocked: true,
      viewMode: 'clean',
      params: { ...params, decimals: 3 },
      style: { ...style, chart: 'violin' },
      purpose: 'pipeline',
      tag: { style: 'corner', corner: 'tl', tone: 'light' },
      baseline: { seedCode: 'ST-2026-0B12', params },
      history: [{ at: '2026-01-01T00:00:00.000Z', key: 'decimals', text: '改了小数位' }],
      blueprint: { name: '测量.csv', sha256: 'c'.repeat(64) },
      text: { lang: 'en', relabel: { 对照: 'Control' }, hidden: ['处理'], added: [{ id: 'note', text: 'n = 8', bold: true }] },
    };
    s.loadProject({ name: '体重', spec, exportOptions: { scale: 4, dpi: 600 } });
    expect(s.snapshot.spec).toEqual(spec);
    expect(viewModeOf(s.snapshot.spec)).toBe('clean');
    const { viewMode: _, ...older } = spec;
    s.loadProject({ name: '体重', spec: older, exportOptions: { scale: 2, dpi: 300 } });
    expect(viewModeOf(s.snapshot.spec)).toBe('optimized');
  });
});

describe('notice lifetimes', () => {
  it.each([
    ['ok', true],
    ['info', true],
    ['warn', false],
    ['error', false],
  ] as const)('%s notice goes by itself after 6 s: %s', (kind, goes) => {
    vi.useFakeTimers();
    const s = store();
    s.setNotice({ kind, text: '已存为新基线' });
    vi.advanceTimersByTime(5999);
    expect(s.snapshot.notice).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(s.snapshot.notice === null).toBe(goes);
    vi.advanceTimersByTime(60_000);
    expect(s.snapshot.notice === null).toBe(goes);
  });

  it('restarts the timer for a newer notice, and a warn that replaces an info stays', () => {
    vi.useFakeTimers();
    const s = store();
    s.setNotice({ kind: 'info', text: '已锁定当前随机样本' });
    vi.advanceTimersByTime(4000);
    s.setNotice({ kind: 'ok', text: '已存为新基线' });
    vi.advanceTimersByTime(4000);
    expect(s.snapshot.notice?.text).toBe('已存为新基线');
    vi.advanceTimersByTime(2000);
    expect(s.snapshot.notice).toBeNull();

    s.setNotice({ kind: 'info', text: '已锁定当前随机样本' });
    vi.advanceTimersByTime(3000);
    s.setNotice({ kind: 'warn', text: SAMPLE_LOCKED });
    vi.advanceTimersByTime(10_000);
    expect(s.snapshot.notice?.kind).toBe('warn');
    s.setNotice(null);
    expect(s.snapshot.notice).toBeNull();
  });
});

describe('SimulationStore with edit rules', () => {
  const stats = () => {
    const s = store('zh', 'stats');
    s.applyPreset('two'); // 对照 mean 1.2, 处理 mean -0.6, continuous, 1 decimal
    return s;
  };
  const mean = (s: SimulationStore, g = 0) => (s.snapshot.spec.params.groups as { mean: number }[])[g].mean;

  it('applies every frame of a mean drag to the parameters of its pointer-down', () => {
    const s = stats();
    const base = s.snapshot.spec.params;
    for (const value of [11, 12, 13.5]) s.applyEdit({ kind: 'mean', group: 0, value, was: 10 }, base);
    expect(mean(s)).toBe(4.7);
    expect(s.snapshot.spec.history?.map((e) => e.text)).toEqual(['「对照」均值：1.2 → 4.7']);
    expect(s.snapshot.presetId).toBe('');
  });

  it('logs a typed cell as a manual value and refuses an edit of a missing group without change', () => {
    const s = stats();
    s.applyEdit({ kind: 'point', group: 1, index: 0, value: 2.25, was: 1 });
    const pins = (s.snapshot.spec.params.groups as { pins: unknown[] }[])[1].pins;
    expect(pins).toEqual([{ i: 0, v: 2.3, manual: true, locked: false, was: 1 }]);
    expect(s.snapshot.spec.history?.at(-1)?.text).toBe('「处理」第 1 个点：手动改值 1 → 2.3');
    const before = s.snapshot.spec;
    s.applyEdit({ kind: 'point', group: 7, index: 0, value: 1 });
    expect(s.snapshot.spec).toBe(before);
    expect(s.snapshot.notice).toEqual({ kind: 'error', text: '没有这一组' });
  });

  it('saves a baseline: manual pins become locks, the baseline takes the seed, the log says so', () => {
    const s = stats();
    s.applyEdit({ kind: 'point', group: 0, index: 2, value: 3, was: 1 });
    s.saveBaseline();
    const { spec, notice } = s.snapshot;
    expect((spec.params.groups as { pins: unknown[] }[])[0].pins).toEqual([{ i: 2, v: 3, manual: false, locked: true, was: 1 }]);
    expect(spec.baseline).toEqual({ seedCode: spec.seedCode, params: spec.params });
    expect(spec.history?.at(-1)?.key).toBe('baseline');
    expect(notice).toEqual({ kind: 'ok', text: '已存为新基线' });
  });

  it('randomises through the module rule and logs the new sample; the lock switch is a parameter', () => {
    const s = stats();
    const seed = s.snapshot.spec.seedCode;
    s.randomizeAll();
    expect(s.snapshot.spec.seedCode).not.toBe(seed);
    expect(mean(s)).not.toBe(1.2);
    expect(s.snapshot.spec.history?.some((e) => e.key === `seed-${s.snapshot.spec.seedCode}`)).toBe(true);
    s.toggleSeedLock();
    expect(s.snapshot.spec).toMatchObject({ seedLocked: true, params: { seedLocked: true } });
    expect(s.seedLocked).toBe(true);
    expect(s.snapshot.spec.history?.at(-1)?.text).toBe('锁定当前样本：关 → 开');
  });

  it('offers the rule limits for the form', () => {
    const s = stats();
    expect(s.limits['paired']).toBeUndefined();
    s.setParamsPatch({ groups: [...(s.snapshot.spec.params.groups as object[]), {}] });
    expect(s.limits['paired']).toEqual({ disabled: '配对设计需要正好 2 组；三组以上的重复测量在后续版本提供' });
    expect(store().limits).toEqual({});
  });
});
