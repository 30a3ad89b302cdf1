// The shared study design: group names and effects relative to the control, the animal cohort
// code, animals per group, and the button that writes the design into the linkable slots, with
// the report of what each slot did.
import { useApp } from '../app/AppContext';
import { NumberEntry } from '../measured/inputs';
import { useStore } from '../state/useStore';
import { TextEntry } from './entries';
import type { DesignConditions } from './types';

const MIN_GROUPS = 2;
const MAX_GROUPS = 6;

export function DesignSection() {
  const { board, translator: t } = useApp();
  const plan = useStore(board, (s) => s.plan);
  const report = useStore(board, (s) => s.linkReport);
  const c = plan.conditions;
  const linkable = board.linkable;
  const set = (patch: Partial<DesignConditions>) => board.setConditions({ ...c, ...patch });
  const without = (key: 'cohortCode' | 'animalsPerGroup') => {
    const { [key]: _gone, ...rest } = c;
    board.setConditions(rest);
  };
  return (
    <section className="side-section board-design">
      <h3>
        {t.t('同一套设计')}
        <span className="count">
          {linkable}
          {t.t('  个图位可联动')}
        </span>
      </h3>
      <p className="field-help">{t.t('把同一套分组和相对效应写进所有能联动的模拟图位，各图的组名和效应大小随之一致；实测图位不受影响。')}</p>
      <ol className="design-groups">
        {c.groups.map((name, i) => (
          <li key={i} className="design-group">
            <span className="field-label">
              {t.t('第 {0} 组', [i + 1])}
              {i === 0 && t.t('（对照）')}
            </span>
            <TextEntry
              label={t.t('第 {0} 组', [i + 1])}
              value={name}
              maxLength={16}
              onCommit={(text) => set({ groups: c.groups.map((g, j) => (j === i ? text : g)) })}
            />
            <NumberEntry
              label={t.t('相对对照')}
              value={c.effect[i] ?? 1}
              disabled={i === 0}
              onCommit={(x) => set({ effect: c.effect.map((e, j) => (j === i ? x : e)) })}
            />
          </li>
        ))}
      </ol>
      <div className="action-row">
        <button
          type="button"
          disabled={c.groups.length >= MAX_GROUPS}
          onClick={() => set({ groups: [...c.groups, t.t('第 {0} 组', [c.groups.length + 1])], effect: [...c.effect, 1] })}
        >
          {t.t('加一组')}
        </button>
        <button
          type="button"
          disabled={c.groups.length <= MIN_GROUPS}
          onClick={() => set({ groups: c.groups.slice(0, -1), effect: c.effect.slice(0, c.groups.length - 1) })}
        >
          {t.t('减一组')}
        </button>
      </div>
      <div className="field">
        <span className="field-label">{t.t('共享动物队列编号（体内跨图联动）')}</span>
        <div className="action-row">
          <TextEntry
            label={t.t('共享动物队列编号（体内跨图联动）')}
            value={c.cohortCode ?? ''}
            maxLength={24}
            placeholder={t.t('如 CH-2026-8A1B（留空独立）')}
            onCommit={(text) => (text.trim() === '' ? without('cohortCode') : set({ cohortCode: text }))}
          />
          <button type="button" onClick={() => set({ cohortCode: board.newCohortCode() })}>
            {t.t('生成队列码')}
          </button>
          <button type="button" disabled={c.cohortCode === undefined} onClick={() => without('cohortCode')}>
            {t.t('清空')}
          </button>
        </div>
        <p className="field-help">
          {t.t('填入相同队列编号（如 CH-2026-8A1B）可使活体成像、生长曲线、离体瘤重、病理切片与生存分析共享同一批小鼠（G1-M01…）的底层肿瘤负荷隐变量；留空则独立抽样。')}
        </p>
      </div>
      <label className="field">
        <span className="field-label">{t.t('每组动物数（可选）')}</span>
        <TextEntry
          label={t.t('每组动物数（可选）')}
          value={c.animalsPerGroup === undefined ? '' : String(c.animalsPerGroup)}
          maxLength={4}
          onCommit={(text) => {
            const n = Number(text);
            if (text.trim() === '') without('animalsPerGroup');
            else if (Number.isFinite(n)) set({ animalsPerGroup: n });
          }}
        />
      </label>
      <button type="button" className="link-run" disabled={linkable === 0} onClick={() => board.link()}>
        {t.t('写进各图位')}
      </button>
      {report && (
        <ul className="link-report">
          {report.map((entry) => (
            <li key={entry.id}>{t.t('{0}：{1}', [entry.title, t.message(entry.text)])}</li>
          ))}
        </ul>
      )}
    </section>
  );
}
