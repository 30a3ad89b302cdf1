// The measured views rendered to markup over a store holding a table and its result: the
// enabling rules that the views, not the engine, enforce.
import { renderToStaticMarkup } from 'react-dom/server';
import { beforeAll, describe, expect, it } from 'vitest';
import { AppProvider, type AppServices } from '../app/AppContext';
import { catalogueOf, type Catalogue } from '../catalogue/catalogue';
import { loadTestCore } from '../core/testCore';
import type { CoreModule } from '../core/types';
import { buildDictionary } from '../i18n/dictionary';
import { Translator } from '../i18n/translate';
import { MeasuredStore } from '../state/MeasuredStore';
import { draftStep, EMPTY_DRAFT } from './AddStepForm';
import { freshSpec, type MeasuredResult, type ProcessedRow } from './measuredSpec';
import { MeasuredResultsTab } from './ResultsTab';
import { SettingsPanel } from './SettingsPanel';

let core: CoreModule;
let catalogue: Catalogue;
beforeAll(async () => {
  core = await loadTestCore();
  catalogue = catalogueOf(core);
});

const flush = () => new Promise((r) => setTimeout(r, 0));

const row = (ref: string, group: string, status: ProcessedRow['status']): ProcessedRow => ({
  ref,
  group,
  id: '',
  raw: '1.5',
  rawValue: 1.5,
  value: status === 'kept' || status === 'imputed' ? 1.5 : null,
  status,
  remarks: [],
  unit: '',
});

async function render(view: React.ReactElement, groups: string[], rows: ProcessedRow[] = []) {
  const spec = freshSpec('a'.repeat(64));
  const result: Partial<MeasuredResult> = {
    width: 80,
    height: 60,
    scale: 1,
    spec,
    derivable: null,
    layout: 'wide',
    columns: [],
    groups,
    type: 'positive',
    suggestion: { type: 'positive', lower: 0, upper: 100, reason: '都大于 0' },
    unit: '',
    units: [],
    hasIds: false,
    rows,
    issues: [],
    outcomes: [],
    tables: [],
    notes: [],
    checkCode: 'ABCD-1234',
    ready: true,
  };
  const silent = () => new Promise<never>(() => {});
  const measured = new MeasuredStore({
    engine: { loadMeasured: silent, renderMeasured: async () => ({ ...result, rgba: new Uint8Array(4) }), robustness: silent, blueprint: silent },
    core,
    statsSeedPrefix: 'ST',
    known: { list: () => [] },
  });
  measured.adopt({ sha256: 'a'.repeat(64), name: 'a.csv', size: 10, kind: 'csv', sheets: ['数据'] }, spec, 'a');
  await flush();
  const services = { measured, core, catalogue, translator: new Translator('zh', buildDictionary(catalogue.data)) } as unknown as AppServices;
  const html = renderToStaticMarkup(<AppProvider value={services}>{view}</AppProvider>);
  return new Markup(html);
}

/** Enough of the markup to find an element's attributes by its aria-label or text. */
class Markup {
  constructor(readonly html: string) {}
  tag(label: string): string {
    const m = new RegExp(`<[^>]*aria-label="${label}"[^>]*>`).exec(this.html);
    if (!m) throw new Error(`no element labelled ${label}`);
    return m[0];
  }
}

describe('measured views', () => {
  it.each([
    [['对照', '处理'], false],
    [['对照', '低剂量', '高剂量'], true],
    [['对照'], true],
  ])('with groups %j the paired switch is disabled: %s', async (groups, disabled) => {
    const page = await render(<SettingsPanel />, groups);
    expect(page.tag('配对设计').includes('disabled')).toBe(disabled);
  });

  it('offers "排除…" only on rows that enter the analysis', async () => {
    const page = await render(<MeasuredResultsTab />, ['对照'], [
      row('A2', '对照', 'kept'),
      row('A3', '对照', 'imputed'),
      row('A4', '对照', 'excluded'),
      row('A5', '对照', 'invalid'),
      row('A6', '对照', 'merged'),
    ]);
    const offered = [...page.html.matchAll(/<tr data-ref="(\w+)"(?:(?!<\/tr>).)*?>排除…<\/button>/g)].map((m) => m[1]);
    expect(offered).toEqual(['A2', 'A3']);
  });
});

describe('the add-step form', () => {
  it.each([
    ['1', 'mg', { kind: 'convert', factor: 1, from: '', to: 'mg' }],
    ['0.001', ' µg/mL ', { kind: 'convert', factor: 0.001, from: '', to: 'µg/mL' }],
    ['0', 'mg', null],
    ['-2', 'mg', null],
    ['Infinity', 'mg', null],
    ['abc', 'mg', null],
    ['', 'mg', null],
    ['2', '  ', null],
  ])('a conversion by %j into %j adds %j', (factor, to, step) => {
    expect(draftStep({ ...EMPTY_DRAFT, kind: 'convert', factor, to })).toEqual(step);
  });

  it.each([
    ['0.05', 0.05],
    ['', 0],
    ['-1', 0],
    ['x', 0],
  ])('a detection limit entered as %j becomes %d', (lod, value) => {
    expect(draftStep({ ...EMPTY_DRAFT, kind: 'impute', impute: 'lod', lod })).toEqual({ kind: 'impute', rule: 'lod', lod: value });
  });
});
