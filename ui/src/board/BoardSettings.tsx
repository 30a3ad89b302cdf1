// The board's settings panel: name, paper type, columns, purpose and language; the slots and
// how to add them; the shared design; the corner tag while simulated tiles are drawn; the export.
import { useApp } from '../app/AppContext';
import { PURPOSES } from '../export/ExportTab';
import { CornerTagSection } from '../forms/CornerTag';
import { Choice } from '../measured/inputs';
import { useStore } from '../state/useStore';
import { AddSlots } from './AddSlots';
import { BoardExport } from './BoardExport';
import { DesignSection } from './DesignSection';
import { SlotList } from './SlotList';

const COLUMNS = [1, 2, 3, 4];
const UNTITLED_BOARD = '未命名图版';
const LANGS = [
  { value: 'zh', label: '中文' },
  { value: 'en', label: 'English' },
] as const;

function PlanSettings() {
  const { board, translator: t } = useApp();
  const plan = useStore(board, (s) => s.plan);
  const templates = board.templates();
  const chosen = templates.find((x) => x.id === plan.template);
  const en = t.lang === 'en';
  return (
    <section className="side-section board-plan">
      <label className="field">
        <span className="field-label">{t.t('图版')}</span>
        <input
          type="text"
          aria-label={t.t('图版')}
          maxLength={80}
          value={plan.name === UNTITLED_BOARD ? t.t(UNTITLED_BOARD) : plan.name}
          onChange={(e) => board.rename(e.target.value)}
        />
      </label>
      <Choice
        label={t.t('论文类型')}
        value={chosen ? chosen.id : ''}
        options={[{ value: '', label: t.t('空白图版') }, ...templates.map((x) => ({ value: x.id, label: en ? x.labelEn : x.label }))]}
        onChange={(id) => board.useTemplate(id)}
      />
      <p className="field-help">{chosen ? (en ? chosen.storyEn : chosen.story) : t.t('选一种类型会换掉现在的图位清单。')}</p>
      <Choice
        label={t.t('每行几列')}
        value={plan.columns}
        options={COLUMNS.map((n) => ({ value: n, label: String(n) }))}
        onChange={(n) => board.setColumns(n)}
      />
      <Choice
        label={t.t('用途标识')}
        value={plan.purpose}
        options={PURPOSES.map((p) => ({ value: p.id, label: t.t(p.label) }))}
        onChange={(purpose) => board.setPurpose(purpose)}
      />
      <div className="field">
        <div className="field-label">{t.t('图上文字的语言')}</div>
        <div className="segments" role="radiogroup" aria-label={t.t('图上文字的语言')}>
          {LANGS.map((l) => (
            <button key={l.value} type="button" role="radio" aria-checked={plan.lang === l.value} onClick={() => board.setLang(l.value)}>
              {t.t(l.label)}
            </button>
          ))}
        </div>
        <p className="field-help">{t.t('整张图版的图上文字用同一种语言，各图位不单独设置。')}</p>
      </div>
    </section>
  );
}

function BoardTag() {
  const { board } = useApp();
  const tag = useStore(board, (s) => s.plan.tag);
  const simulated = useStore(board, (s) => (s.result?.simulated.length ?? 0) > 0);
  if (!simulated) return null;
  return <CornerTagSection tag={tag} onChange={(partial) => board.setTag(partial)} />;
}

export function BoardSettings() {
  const { translator: t } = useApp();
  return (
    <aside className="side-panel board-settings" aria-label={t.t('图版设置')}>
      <h2>{t.t('图版设置')}</h2>
      <PlanSettings />
      <section className="side-section board-slots">
        <h3>{t.t('图位')}</h3>
        <SlotList />
        <AddSlots />
      </section>
      <DesignSection />
      <BoardTag />
      <BoardExport />
    </aside>
  );
}
