// The slot list: one row per slot with its letter, title, badge, line and notes, and the
// buttons that edit, replace, revert, widen, move and delete it. Rows can be dragged.
import { useState } from 'react';
import { useApp } from '../app/AppContext';
import { useStore } from '../state/useStore';
import { currentAnalysis } from './replacement';
import { BADGES, holdsOf, nextSpan, NO_LETTER, slotLine } from './slotRows';
import { MAX_TITLE } from '../state/BoardStore';
import type { BoardSlot, RenderedSlot } from './types';

function SlotRow({ slot, index, count, rendered }: { slot: BoardSlot; index: number; count: number; rendered: RenderedSlot | undefined }) {
  const { board, sim, lanes, measured, catalogue, translator: t } = useApp();
  const columns = useStore(board, (s) => s.plan.columns);
  const analysis = currentAnalysis(useStore(lanes), useStore(measured));
  const holds = holdsOf(slot, rendered);
  const measuredSlot = slot.content.kind === 'measured' || slot.content.kind === 'lanes';
  const content = slot.content;
  return (
    <>
      <span className="slot-letter" draggable aria-label={t.t('拖动调整顺序')} data-drag={slot.id}>
        {rendered?.label || NO_LETTER}
      </span>
      <div className="slot-body">
        <div className="slot-head">
          <input
            type="text"
            className="slot-title"
            aria-label={t.t('图位标题')}
            maxLength={MAX_TITLE}
            value={slot.title}
            onChange={(e) => board.patchSlot(slot.id, { title: e.target.value })}
          />
          <span className={'badge holds-' + holds}>{t.t(BADGES[holds])}</span>
        </div>
        <p className="slot-line">{slotLine(slot, holds, rendered, (id) => catalogue.meta(id).name, t)}</p>
        {rendered && rendered.notes.length > 0 && (
          <ul className="slot-notes">
            {rendered.notes.map((n) => (
              <li key={n}>{t.message(n)}</li>
            ))}
          </ul>
        )}
        <div className="action-row slot-actions">
          {content.kind === 'sim' && (
            <button
              type="button"
              onClick={() => {
                board.setEditing(slot.id);
                sim.loadSpec(content.spec);
              }}
            >
              {t.t('编辑')}
            </button>
          )}
          {!measuredSlot && (
            <button
              type="button"
              disabled={!analysis}
              title={analysis ? t.t('换成「{0}」的分析', [analysis.name]) : t.t('先在「实测分析」里导入并设好自己的数据')}
              onClick={() => analysis && board.replaceWith(slot.id, analysis)}
            >
              {t.t('换成实测')}
            </button>
          )}
          {slot.placeholder && (
            <button type="button" onClick={() => board.revert(slot.id)}>
              {t.t('换回占位')}
            </button>
          )}
          <button type="button" onClick={() => board.patchSlot(slot.id, { span: nextSpan(slot.span, columns) })}>
            {t.t('宽 {0}', [slot.span])}
          </button>
          <button type="button" aria-label={t.t('上移')} disabled={index === 0} onClick={() => board.move(slot.id, -1)}>
            ↑
          </button>
          <button type="button" aria-label={t.t('下移')} disabled={index === count - 1} onClick={() => board.move(slot.id, 1)}>
            ↓
          </button>
          <button type="button" onClick={() => board.remove(slot.id)}>
            {t.t('删除')}
          </button>
        </div>
      </div>
    </>
  );
}

export function SlotList() {
  const { board, translator: t } = useApp();
  const slots = useStore(board, (s) => s.plan.slots);
  const rendered = useStore(board, (s) => s.result?.slots);
  const [dragging, setDragging] = useState<string | null>(null);
  if (slots.length === 0) return <p className="field-help">{t.t('还没有图位。从上面选一种论文类型，或者在下面逐个添加。')}</p>;
  return (
    <ol className="slot-list">
      {slots.map((slot, index) => (
        <li
          key={slot.id}
          className={dragging === slot.id ? 'slot-row dragging' : 'slot-row'}
          data-slot={slot.id}
          onDragStart={(e) => {
            e.dataTransfer.setData('text/plain', slot.id);
            e.dataTransfer.effectAllowed = 'move';
            setDragging(slot.id);
          }}
          onDragEnd={() => setDragging(null)}
          onDragOver={(e) => {
            if (dragging) e.preventDefault();
          }}
          onDrop={(e) => {
            e.preventDefault();
            if (dragging) board.moveTo(dragging, index);
            setDragging(null);
          }}
        >
          <SlotRow slot={slot} index={index} count={slots.length} rendered={rendered?.find((r) => r.id === slot.id)} />
        </li>
      ))}
    </ol>
  );
}
