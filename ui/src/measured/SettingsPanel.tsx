// The settings panel of the data tab: the source file, the conversion, the column mapping, the
// variable, the design, the processing steps, the style form and the blueprint.
import { memo } from 'react';
import { useApp } from '../app/AppContext';
import { InlineError } from '../app/InlineError';
import { TextBox } from '../forms/controls';
import { SchemaForm } from '../forms/SchemaForm';
import { blueprintToSimulation } from '../flows/measuredFlows';
import { kilobytes } from '../flows/exportFlow';
import { useStore } from '../state/useStore';
import { AddStepForm } from './AddStepForm';
import { ConversionSection } from './ConversionSection';
import { useFileChooser } from './ImportPage';
import { Choice, NumberEntry, Switch, type ChoiceOption } from './inputs';
import {
  isBounded,
  type ColumnMapping,
  type Layout,
  type MeasuredFile,
  type MeasuredResult,
  type MeasuredSpec,
  type VariableType,
} from './measuredSpec';
import { dataKinds, measuredStyleSchema, shortKindLabel } from './statsSchemas';

const NAME_MAX = 30;
const UNIT_MAX = 16;
const HASH_SHOWN = 24;

function Section({ id, title, label, children }: { id: string; title: string; label?: string; children: React.ReactNode }) {
  return (
    <section className="side-section" data-section={id}>
      <header className="section-head">
        <h3>{title}</h3>
        {label && <span className="section-label">{label}</span>}
      </header>
      {children}
    </section>
  );
}

function SourceHeader({ file }: { file: MeasuredFile }) {
  const { measured, translator: t } = useApp();
  const chooser = useFileChooser();
  return (
    <section className="side-section source" data-section="source">
      <header className="section-head">
        <h3 className="file-name">{file.name}</h3>
      </header>
      <p className="source-line">
        <span title={file.sha256}>
          {t.t('SHA-256')} {file.sha256.slice(0, HASH_SHOWN)}…
        </span>
        <span>{t.t('{0} KB', [kilobytes(file.size)])}</span>
      </p>
      <div className="action-row">
        <button type="button" title={t.t('数值录错了：在原文件里改好，再从这里导入')} onClick={chooser.open}>
          {t.t('重新导入')}
        </button>
        <button type="button" onClick={() => measured.close()}>
          {t.t('关闭')}
        </button>
      </div>
      {chooser.element}
    </section>
  );
}

const LAYOUTS: readonly { value: Layout; label: string }[] = [
  { value: 'auto', label: '自动' },
  { value: 'wide', label: '一列一组' },
  { value: 'long', label: '一行一个观测' },
];
const COLUMN_LISTS: readonly { key: keyof ColumnMapping; label: string; optional: boolean }[] = [
  { key: 'groupColumn', label: '分组列', optional: false },
  { key: 'valueColumn', label: '数值列', optional: false },
  { key: 'idColumn', label: '样本 ID 列', optional: true },
  { key: 'unitColumn', label: '单位列', optional: true },
  { key: 'denominatorColumn', label: '分母列（内参、总蛋白、细胞数）', optional: true },
];

function MappingSection({ spec, result, file }: { spec: MeasuredSpec; result: MeasuredResult | null; file: MeasuredFile }) {
  const { measured, translator: t } = useApp();
  const resolved = result?.spec.mapping ?? spec.mapping;
  const columns: ChoiceOption<number>[] = (result?.columns ?? []).map((c) => ({
    value: c.index,
    label: c.letters + ' · ' + (c.header === '' ? t.t('（无表头）') : c.header),
  }));
  const layoutLabel = result ? t.t(result.layout === 'long' ? '长表' : '宽表') : undefined;
  return (
    <Section id="mapping" title={t.t('列映射')} label={layoutLabel}>
      {file.sheets.length > 1 && (
        <Choice
          label={t.t('工作表')}
          value={resolved.sheet}
          options={file.sheets.map((name, i) => ({ value: i, label: name }))}
          onChange={(sheet) => measured.setMapping({ sheet })}
        />
      )}
      {spec.derive ? (
        <p className="field-help">{t.t('换算时各列按表头自动认定（样品、分组、基因、Cq，或 Measurement、Well、Group、速率），这里不用再选。')}</p>
      ) : (
        <>
          <Choice
            label={t.t('表的排法')}
            value={spec.mapping.layout}
            options={LAYOUTS.map((l) => ({ value: l.value, label: t.t(l.label) }))}
            onChange={(layout) => measured.setMapping({ layout })}
          />
          {result?.layout === 'long' &&
            COLUMN_LISTS.map((list) => (
              <Choice
                key={list.key}
                label={t.t(list.label)}
                value={resolved[list.key] as number}
                options={list.optional ? [...columns, { value: -1, label: t.t('没有') }] : columns}
                onChange={(index) => measured.setMapping({ [list.key]: index })}
              />
            ))}
        </>
      )}
    </Section>
  );
}

function VariableSection({ spec, result }: { spec: MeasuredSpec; result: MeasuredResult | null }) {
  const { measured, catalogue, translator: t } = useApp();
  const kinds = dataKinds(catalogue);
  const labelOf = (type: string) => t.t(kinds.find((k) => k.value === type)?.label ?? type);
  const suggestion = result?.suggestion;
  const options: ChoiceOption<VariableType>[] = [
    { value: 'auto', label: t.t('按数值判断') + (suggestion ? t.t('：') + labelOf(suggestion.type) : '') },
    ...kinds.map((k) => ({ value: k.value, label: t.t(k.label) })),
  ];
  const v = spec.variable;
  return (
    <Section id="variable" title={t.t('变量')} label={result ? shortKindLabel(labelOf(result.type)) : undefined}>
      <label className="field">
        <span className="field-label">{t.t('名称')}</span>
        <TextBox label={t.t('名称')} value={v.name} maxLength={NAME_MAX} onCommit={(name) => measured.setVariable({ name })} />
      </label>
      <label className="field">
        <span className="field-label">{t.t('单位')}</span>
        <TextBox
          label={t.t('单位')}
          value={v.unit}
          maxLength={UNIT_MAX}
          placeholder={result?.unit || t.t('从表里读')}
          onCommit={(unit) => measured.setVariable({ unit })}
        />
      </label>
      <Choice
        label={t.t('数据类型')}
        value={v.type}
        options={options}
        onChange={(type) =>
          measured.setVariable(type === 'auto' || !suggestion ? { type } : { type, lower: suggestion.lower, upper: suggestion.upper })
        }
      />
      {suggestion && (
        <p className="field-help">
          {t.message(suggestion.reason)}
          {t.t('。类型决定哪些值算越界、默认用哪种检验。')}
        </p>
      )}
      {isBounded(v.type) && (
        <div className="bounds">
          <NumberEntry label={t.t('下限')} value={v.lower} onCommit={(lower) => measured.setVariable({ lower })} />
          <NumberEntry label={t.t('上限')} value={v.upper} onCommit={(upper) => measured.setVariable({ upper })} />
        </div>
      )}
    </Section>
  );
}

function DesignSection({ spec, result }: { spec: MeasuredSpec; result: MeasuredResult | null }) {
  const { measured, translator: t } = useApp();
  const groups = result?.groups ?? [];
  const reference = groups.includes(spec.design.reference) ? spec.design.reference : (result?.spec.design.reference ?? groups[0] ?? '');
  return (
    <Section id="design" title={t.t('设计')} label={t.t('{0} 组', [groups.length])}>
      <Choice
        label={t.t('对照组')}
        value={reference}
        options={groups.map((g) => ({ value: g, label: g }))}
        disabled={groups.length === 0}
        onChange={(reference) => measured.setDesign({ reference })}
      />
      <Switch
        label={t.t('配对设计')}
        checked={spec.design.paired}
        disabled={groups.length !== 2}
        onChange={(paired) => measured.setDesign({ paired })}
      />
      <p className="field-help">{t.t('两组是同一批对象的两次测量。按样本 ID 配对，没有 ID 时按行配对。')}</p>
    </Section>
  );
}

function StepsSection({ spec, result }: { spec: MeasuredSpec; result: MeasuredResult | null }) {
  const { measured, core, translator: t } = useApp();
  // Outcomes belong to the steps only when the result was computed for the same list.
  const outcomes = result && result.outcomes.length === spec.steps.length ? result.outcomes : null;
  return (
    <Section id="steps" title={t.t('处理')} label={t.t('每一步都留记录')}>
      {spec.steps.length === 0 ? (
        <p className="field-help">{t.t('还没有做任何处理：进入分析的值就是文件里的值。')}</p>
      ) : (
        <ol className="step-list">
          {spec.steps.map((step, i) => {
            const outcome = outcomes?.[i];
            return (
              <li key={i} className={outcome && !outcome.applied ? 'not-applied' : undefined}>
                <span>{t.message(outcome?.text ?? core.measuredStepLabel(step) ?? '')}</span>
                <button type="button" onClick={() => measured.removeStep(i)}>
                  {t.t('撤销')}
                </button>
              </li>
            );
          })}
        </ol>
      )}
      <AddStepForm units={result?.units ?? []} steps={spec.steps.length} />
    </Section>
  );
}

// The style form only redraws when the style changes, not with every answer.
const StyleForm = memo(function StyleForm({ style }: { style: Record<string, unknown> }) {
  const { measured, core, catalogue } = useApp();
  const schema = measuredStyleSchema(catalogue);
  const values = core.normalizeRecord(schema, style).values;
  return (
    <SchemaForm
      schema={schema}
      values={values}
      limits={{}}
      prefix="style."
      onPatch={(patch) => {
        for (const [key, value] of Object.entries(patch)) measured.setStyle(key, value);
      }}
    />
  );
});

function BlueprintSection() {
  const { measured, sim, translator: t } = useApp();
  const busy = useStore(measured, (s) => s.busy);
  return (
    <Section id="blueprint" title={t.t('蓝本模拟')}>
      <p className="field-help">
        {t.t('按这份数据的分组、样本数、均值和离散度，在「教学模拟」里生成一份模拟数据。数据点重新抽样，不带原数据的任何数值，可以拿来试排版、试分析流程。')}
      </p>
      <button type="button" disabled={busy} onClick={() => void blueprintToSimulation(measured, sim)}>
        {t.t('以此为蓝本生成模拟数据')}
      </button>
    </Section>
  );
}

export function SettingsPanel() {
  const { measured, translator: t } = useApp();
  const { file, spec, result, error } = useStore(measured);
  if (!file || !spec) return null;
  return (
    <aside className="side-panel measured-settings" aria-label={t.t('实测分析设置')}>
      <SourceHeader file={file} />
      {result?.derivable && <ConversionSection offer={result.derivable} spec={spec} resolved={result.spec.derive} />}
      <MappingSection spec={spec} result={result} file={file} />
      <VariableSection spec={spec} result={result} />
      <DesignSection spec={spec} result={result} />
      <StepsSection spec={spec} result={result} />
      <StyleForm style={spec.style} />
      <BlueprintSection />
      <InlineError error={error} />
    </aside>
  );
}
