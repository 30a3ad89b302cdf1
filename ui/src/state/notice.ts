// The notice bar's message: one at a time, a new one replaces the old. ok and info notices go
// by themselves after 6 seconds; warn and error stay until closed or replaced.
import type { Translator } from '../i18n/translate';

export type NoticeKind = 'ok' | 'info' | 'warn' | 'error';

/** A notice; text is Chinese (the dictionary key, or a filled-in engine message). */
export interface Notice {
  kind: NoticeKind;
  text: string;
  /** Arguments for the placeholders of text, filled after translation. */
  args?: readonly string[];
}

export const NOTICE_LIFETIME_MS = 6000;

/** Separator of several repair notes in one notice. */
export const NOTE_JOINER = '；';

export function isTransient(notice: Notice): boolean {
  return notice.kind === 'ok' || notice.kind === 'info';
}

function joinedMessages(t: Translator, text: string): string {
  // A whole message may itself hold the joiner; only unknown texts are taken apart.
  const exact = t.t(text);
  if (exact !== text || !text.includes(NOTE_JOINER)) return t.message(text);
  const parts = text.split(NOTE_JOINER).map((part) => t.message(part));
  return parts.join(t.lang === 'en' ? '; ' : NOTE_JOINER);
}

/**
 * A notice's text in the interface language; joined notes are translated one by one, and each
 * argument as a whole, since arguments often carry an engine message.
 */
export function noticeText(t: Translator, notice: Notice): string {
  if (notice.args) return t.t(notice.text, notice.args.map((arg) => t.message(arg)));
  return joinedMessages(t, notice.text);
}
