// What a slot row says: its letter and badge from the last render, and its line.
import type { Translator } from '../i18n/translate';
import type { BoardSlot, RenderedSlot, SlotHolds } from './types';

export const NO_LETTER = '—';
const IDEOGRAPHIC_SPACE = '\u3000';

export const BADGES: Record<SlotHolds, string> = {
  simulated: '模拟占位',
  measured: '实测数据',
  empty: '空',
  error: '画不出来',
};

/** What the slot holds: the last render's word, or before one, its content's kind. */
export function holdsOf(slot: BoardSlot, rendered: RenderedSlot | undefined): SlotHolds {
  if (rendered) return rendered.holds;
  return slot.content.kind === 'sim' ? 'simulated' : slot.content.kind === 'empty' ? 'empty' : 'measured';
}

/** The row's line, translated: the failure, the module and hint, the hint, or the source file. */
export function slotLine(
  slot: BoardSlot,
  holds: SlotHolds,
  rendered: RenderedSlot | undefined,
  moduleName: (id: string) => string,
  t: Translator,
): string {
  const { content } = slot;
  if (holds === 'error') return t.message(rendered?.line ?? '');
  if (content.kind === 'sim') {
    const name = t.t(moduleName(content.spec.moduleId));
    return slot.hint ? name + IDEOGRAPHIC_SPACE + t.message(slot.hint) : name;
  }
  if (content.kind === 'empty') return slot.hint ? t.message(slot.hint) : t.t('空图位');
  return t.t('原件 {0}', [content.name]);
}

/** The next span of the width button: 1, 2, … up to the column count, then 1 again. */
export function nextSpan(span: number, columns: number): number {
  return span >= columns ? 1 : span + 1;
}
