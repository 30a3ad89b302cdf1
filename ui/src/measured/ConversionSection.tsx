// The conversion of an instrument raw table (a qPCR Cq table or a flux rate table), offered
// when the engine recognises one: on or off, and the settings of the offered kind.
import { useApp } from '../app/AppContext';
import { Choice, Switch, type ChoiceOption } from './inputs';
import { defaultDerive, type DeriveOffer, type DeriveSettings, type FluxSettings, type MeasuredSpec, type QpcrSettings } from './measuredSpec';

/** Metrics of each flux assay in menu order. */
export const FLUX_METRICS: Record<FluxSettings['assay'], readonly { value: string; label: string }[]> = {
  mito: [
    { value: 'basal', label: '基础呼吸' },
    { value: 'atp', label: 'ATP 关联呼吸' },
    { value: 'leak', label: '质子漏' },
    { value: 'maximal', label: '最大呼吸' },
    { value: 'spare', label: '备用呼吸能力' },
    { value: 'nonMito', label: '非线粒体耗氧' },
    { value: 'coupling', label: '偶联效率（%）' },
  ],
  glyco: [
    { value: 'glycolysis', label: '糖酵解' },
    { value: 'capacity', label: '糖酵解能力' },
    { value: 'reserve', label: '糖酵解储备' },
    { value: 'nonGlyco', label: '非糖酵解酸化' },
  ],
};

const AUTOMATIC = '自动';

/** Options of names with the shown value first when the list lacks it (an automatic choice). */
function nameOptions(names: readonly string[], shown: string, automatic: string): ChoiceOption<string>[] {
  const options = names.map((n) => ({ value: n, label: n }));
  return names.includes(shown) ? options : [{ value: shown, label: shown === '' ? automatic : shown }, ...options];
}

function QpcrSettingsForm({ offer, derive, resolved }: { offer: DeriveOffer; derive: QpcrSettings; resolved?: QpcrSettings }) {
  const { measured, translator: t } = useApp();
  const genes = offer.genes ?? [];
  const set = (patch: Partial<QpcrSettings>) => measured.setDerive({ ...derive, ...patch });
  const reference = derive.reference || resolved?.reference || '';
  const target = derive.target || resolved?.target || '';
  const targets = genes.filter((g) => g !== reference);
  return (
    <>
      <Choice label={t.t('内参基因')} value={reference} options={nameOptions(genes, reference, t.t(AUTOMATIC))} onChange={(reference) => set({ reference })} />
      <Choice label={t.t('目的基因')} value={target} options={nameOptions(targets, target, t.t(AUTOMATIC))} onChange={(target) => set({ target })} />
      <Choice
        label={t.t('换算成')}
        value={derive.quantity}
        options={[
          { value: 'fold', label: t.t('相对表达量 2^−ΔΔCq') },
          { value: 'dcq', label: t.t('ΔCq') },
        ]}
        onChange={(quantity) => set({ quantity })}
      />
      <p className="field-help">{t.t('ΔCq 近似正态分布，在 ΔCq 上做检验更稳妥；2^−ΔΔCq 偏斜，更适合作图。')}</p>
    </>
  );
}

function FluxSettingsForm({ offer, derive, resolved }: { offer: DeriveOffer; derive: FluxSettings; resolved?: FluxSettings }) {
  const { measured, translator: t } = useApp();
  const set = (patch: Partial<FluxSettings>) => measured.setDerive({ ...derive, ...patch });
  const rate = derive.rate || resolved?.rate || '';
  const metric = derive.metric || resolved?.metric || FLUX_METRICS[derive.assay][0].value;
  return (
    <>
      <Choice
        label={t.t('实验类型')}
        value={derive.assay}
        options={[
          { value: 'mito', label: t.t('线粒体压力测试') },
          { value: 'glyco', label: t.t('糖酵解压力测试') },
        ]}
        onChange={(assay) => set({ assay, metric: '', rate: '' })}
      />
      <Choice label={t.t('速率列')} value={rate} options={nameOptions(offer.rates ?? [], rate, t.t(AUTOMATIC))} onChange={(rate) => set({ rate })} />
      <Choice
        label={t.t('每个阶段的测量次数')}
        value={derive.perPhase}
        options={[3, 4, 5].map((n) => ({ value: n as FluxSettings['perPhase'], label: String(n) }))}
        onChange={(perPhase) => set({ perPhase })}
      />
      <p className="field-help">{t.t('文件里每孔最多 {0} 个测量点。', [offer.measurements ?? 0])}</p>
      <Choice
        label={t.t('指标')}
        value={metric}
        options={FLUX_METRICS[derive.assay].map((m) => ({ value: m.value, label: t.t(m.label) }))}
        onChange={(metric) => set({ metric })}
      />
    </>
  );
}

export function ConversionSection({ offer, spec, resolved }: { offer: DeriveOffer; spec: MeasuredSpec; resolved?: DeriveSettings }) {
  const { measured, translator: t } = useApp();
  const derive = spec.derive?.kind === offer.kind ? spec.derive : undefined;
  const qpcr = offer.kind === 'qpcr';
  return (
    <section className="side-section conversion" data-section="conversion">
      <header className="section-head">
        <h3>{t.t('仪器原始表换算')}</h3>
        <span className="section-label">{t.t(qpcr ? 'Cq 表' : '能量代谢曲线')}</span>
      </header>
      <p className="field-help">
        {t.t(
          qpcr
            ? '这张表像是 qPCR 仪器导出的 Cq 表：每行一个孔，有样品、分组、基因和 Cq。换算后按每个样品的 ΔCq 或相对表达量分析。'
            : '这张表像是细胞能量代谢仪导出的速率曲线：每孔在各个测量点的速率。换算后按每孔算出的一个指标分析。',
        )}
      </p>
      <Switch label={t.t('先换算再分析')} checked={derive !== undefined} onChange={(on) => measured.setDerive(on ? defaultDerive(offer.kind) : null)} />
      {derive?.kind === 'qpcr' && <QpcrSettingsForm offer={offer} derive={derive} resolved={resolved?.kind === 'qpcr' ? resolved : undefined} />}
      {derive?.kind === 'flux' && <FluxSettingsForm offer={offer} derive={derive} resolved={resolved?.kind === 'flux' ? resolved : undefined} />}
    </section>
  );
}
