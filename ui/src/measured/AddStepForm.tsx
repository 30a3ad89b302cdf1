// The form that appends one processing step: its kind, the kind's option, and for a unit
// conversion the unit, factor and new unit.
import { useState } from 'react';
import { useApp } from '../app/AppContext';
import { Choice } from './inputs';
import { IMPUTE_LABELS, MAX_STEPS, RULE_LABELS, type ProcessingStep } from './measuredSpec';

type StepKind = 'exclude-rule' | 'impute' | 'convert' | 'aggregate' | 'transform' | 'normalize';

const KINDS: readonly { value: StepKind; label: string }[] = [
  { value: 'exclude-rule', label: '按规则排除离群值' },
  { value: 'impute', label: '未检出代入' },
  { value: 'convert', label: '单位换算' },
  { value: 'aggregate', label: '技术重复汇总' },
  { value: 'transform', label: '变换' },
  { value: 'normalize', label: '归一化' },
];
const TRANSFORMS = [
  { value: 'log10', label: 'log10' },
  { value: 'log2', label: 'log2' },
  { value: 'ln', label: '自然对数' },
  { value: 'sqrt', label: '平方根' },
  { value: 'logit', label: 'logit' },
] as const;
const NORMALIZATIONS = [
  { value: 'control-fold', label: '相对对照组均值' },
  { value: 'control-percent', label: '占对照组均值的百分比' },
  { value: 'denominator', label: '除以分母列' },
] as const;
const SUMMARIES = [
  { value: 'mean', label: '均值' },
  { value: 'median', label: '中位数' },
] as const;
const UNIT_MAX = 16;

/** The settings of the form, whichever kind is chosen. */
export interface StepDraft {
  kind: StepKind;
  rule: 'grubbs' | 'rout' | 'iqr';
  fn: 'log10' | 'ln' | 'log2' | 'sqrt' | 'logit';
  by: 'control-fold' | 'control-percent' | 'denominator';
  impute: 'half' | 'sqrt2' | 'lod';
  lod: string;
  summary: 'mean' | 'median';
  from: string;
  factor: string;
  to: string;
}

export const EMPTY_DRAFT: StepDraft = {
  kind: 'exclude-rule',
  rule: 'grubbs',
  fn: 'log10',
  by: 'control-fold',
  impute: 'half',
  lod: '',
  summary: 'mean',
  from: '',
  factor: '1',
  to: '',
};

/** The step the form describes, or null while it cannot be added (a conversion without a positive factor or a new unit). */
export function draftStep(d: StepDraft): ProcessingStep | null {
  switch (d.kind) {
    case 'exclude-rule':
      return { kind: 'exclude-rule', rule: d.rule };
    case 'transform':
      return { kind: 'transform', fn: d.fn };
    case 'normalize':
      return { kind: 'normalize', by: d.by };
    case 'aggregate':
      return { kind: 'aggregate', by: d.summary };
    case 'impute': {
      const lod = Number(d.lod.trim() === '' ? NaN : d.lod);
      return { kind: 'impute', rule: d.impute, lod: Number.isFinite(lod) && lod > 0 ? lod : 0 };
    }
    case 'convert': {
      const factor = Number(d.factor.trim() === '' ? NaN : d.factor);
      const to = d.to.trim();
      if (!(Number.isFinite(factor) && factor > 0) || to === '') return null;
      return { kind: 'convert', factor, from: d.from, to };
    }
  }
}

export function AddStepForm({ units, steps }: { units: readonly string[]; steps: number }) {
  const { measured, translator: t } = useApp();
  const [draft, setDraft] = useState<StepDraft>(EMPTY_DRAFT);
  const set = (patch: Partial<StepDraft>) => setDraft({ ...draft, ...patch });
  const step = draftStep(draft);
  const unitOptions = [{ value: '', label: t.t('全部的值') }, ...units.map((u) => ({ value: u, label: t.t('单位是') + ' ' + u + t.t('  的值') }))];
  return (
    <div className="add-step">
      <Choice label={t.t('处理方式')} value={draft.kind} options={KINDS.map((k) => ({ value: k.value, label: t.t(k.label) }))} onChange={(kind) => set({ kind })} />
      {draft.kind === 'exclude-rule' && (
        <>
          <Choice
            label={t.t('规则')}
            value={draft.rule}
            options={(['grubbs', 'rout', 'iqr'] as const).map((r) => ({ value: r, label: t.t(RULE_LABELS[r]) }))}
            onChange={(rule) => set({ rule })}
          />
          <p className="field-help">{t.t('规则对每一组同样适用。只排除个别值（技术失败）时，在「结果与记录」页的数据表里点那一行的「排除…」，写明原因。')}</p>
        </>
      )}
      {draft.kind === 'transform' && (
        <Choice label={t.t('变换')} value={draft.fn} options={TRANSFORMS.map((o) => ({ value: o.value, label: t.t(o.label) }))} onChange={(fn) => set({ fn })} />
      )}
      {draft.kind === 'normalize' && (
        <Choice label={t.t('归一化')} value={draft.by} options={NORMALIZATIONS.map((o) => ({ value: o.value, label: t.t(o.label) }))} onChange={(by) => set({ by })} />
      )}
      {draft.kind === 'impute' && (
        <>
          <Choice
            label={t.t('代入值')}
            value={draft.impute}
            options={(['half', 'sqrt2', 'lod'] as const).map((r) => ({ value: r, label: t.t(IMPUTE_LABELS[r]) }))}
            onChange={(impute) => set({ impute })}
          />
          <label className="field">
            <span className="field-label">{t.t('检出限（单元格没写时用）')}</span>
            <input type="text" inputMode="decimal" aria-label={t.t('检出限（单元格没写时用）')} value={draft.lod} onChange={(e) => set({ lod: e.target.value })} />
          </label>
        </>
      )}
      {draft.kind === 'aggregate' && (
        <Choice label={t.t('汇总')} value={draft.summary} options={SUMMARIES.map((o) => ({ value: o.value, label: t.t(o.label) }))} onChange={(summary) => set({ summary })} />
      )}
      {draft.kind === 'convert' && (
        <>
          <Choice label={t.t('换算哪些值')} value={draft.from} options={unitOptions} onChange={(from) => set({ from })} />
          <label className="field">
            <span className="field-label">{t.t('乘以')}</span>
            <input type="text" inputMode="decimal" aria-label={t.t('乘以')} value={draft.factor} onChange={(e) => set({ factor: e.target.value })} />
          </label>
          <label className="field">
            <span className="field-label">{t.t('新单位')}</span>
            <input type="text" aria-label={t.t('新单位')} maxLength={UNIT_MAX} value={draft.to} onChange={(e) => set({ to: e.target.value })} />
          </label>
        </>
      )}
      <button
        type="button"
        className="add-step-run"
        disabled={step === null || steps >= MAX_STEPS}
        onClick={() => {
          if (step) measured.addStep(step);
        }}
      >
        {t.t('添加这一步')}
      </button>
    </div>
  );
}
