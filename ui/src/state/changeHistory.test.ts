import { describe, expect, it } from 'vitest';
import type { ChangeRecord } from '../core/types';
import { HISTORY_LIMIT, logChange, type ChangeRun } from './changeHistory';

// A describeChange over flat records: one entry per changed key.
const describeFlat = (a: Record<string, unknown>, b: Record<string, unknown>): ChangeRecord[] =>
  Object.keys(b)
    .filter((k) => a[k] !== b[k])
    .map((k) => ({ key: k, text: `${k}: ${String(a[k])} → ${String(b[k])}` }));

describe('logChange', () => {
  it('keeps one entry for a run of edits to the same key, described from the run start', () => {
    let log: { history: ReturnType<typeof logChange>['history']; run: ChangeRun | null } = { history: [], run: null };
    for (const [a, b] of [[1, 2], [2, 3], [3, 5]]) {
      log = logChange(log.history, log.run, describeFlat, { mean: a }, { mean: b }, [], 't');
    }
    expect(log.history).toEqual([{ key: 'mean', text: 'mean: 1 → 5', at: 't' }]);
    // back to where the run began: the entry goes away
    log = logChange(log.history, log.run, describeFlat, { mean: 5 }, { mean: 1 }, [], 't');
    expect(log.history).toEqual([]);
  });

  it('appends when the key changes, when several entries result, or when the log moved on', () => {
    let log = logChange([], null, describeFlat, { mean: 1 }, { mean: 2 }, [], 't1');
    log = logChange(log.history, log.run, describeFlat, { sd: 1 }, { sd: 2 }, [], 't2');
    expect(log.history.map((e) => e.key)).toEqual(['mean', 'sd']);
    log = logChange(log.history, log.run, describeFlat, { mean: 2, sd: 2 }, { mean: 3, sd: 3 }, [], 't3');
    expect(log.history.map((e) => e.key)).toEqual(['mean', 'sd', 'mean', 'sd']);
    expect(log.run).toBeNull();
    // a single entry after a seed entry of another key starts a fresh run
    log = logChange(log.history, log.run, describeFlat, { mean: 3 }, { mean: 3 }, [{ key: 'seed-X', text: 's' }], 't4');
    expect(log.history.at(-1)).toEqual({ key: 'seed-X', text: 's', at: 't4' });
  });

  it('keeps the last 400 entries', () => {
    const long = Array.from({ length: HISTORY_LIMIT }, (_, i) => ({ at: 't', key: `k${i}`, text: '' }));
    const log = logChange(long, null, describeFlat, { a: 1, b: 1 }, { a: 2, b: 2 }, [], 'now');
    expect(log.history).toHaveLength(HISTORY_LIMIT);
    expect(log.history.slice(-3).map((e) => e.key)).toEqual(['k399', 'a', 'b']);
  });
});
