// The change log of modules with edit rules: entries come from the rule's describeChange; a run
// of edits to one key (a drag, a held slider) keeps a single entry that describes the whole run.
import type { ChangeRecord } from '../core/types';
import type { HistoryEntry } from '../spec/figureSpec';

export const HISTORY_LIMIT = 400;

/** The key and starting parameters of the single-entry edits under way. */
export interface ChangeRun {
  key: string;
  before: Record<string, unknown>;
}

export interface Logged {
  history: HistoryEntry[];
  run: ChangeRun | null;
}

/**
 * Logs the change before → after. describe is the rule's describeChange; extra entries (a new
 * seed, a baseline) follow the rule's.
 */
export function logChange(
  history: readonly HistoryEntry[],
  run: ChangeRun | null,
  describe: (before: Record<string, unknown>, after: Record<string, unknown>) => ChangeRecord[],
  before: Record<string, unknown>,
  after: Record<string, unknown>,
  extra: readonly ChangeRecord[],
  at: string,
): Logged {
  const entries = [...describe(before, after), ...extra];
  if (entries.length === 0) return { history: [...history], run };
  const only = entries.length === 1 ? entries[0] : null;
  if (only && run && run.key === only.key && history.at(-1)?.key === only.key) {
    const whole = describe(run.before, after).find((e) => e.key === only.key);
    const kept = history.slice(0, -1);
    return { history: whole ? [...kept, { ...whole, at }] : kept, run };
  }
  const next = [...history, ...entries.map((e) => ({ ...e, at }))].slice(-HISTORY_LIMIT);
  return { history: next, run: only ? { key: only.key, before } : null };
}
