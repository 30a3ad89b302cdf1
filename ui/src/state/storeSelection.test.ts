import { describe, expect, it } from 'vitest';
import { Store } from './Store';
import { sameFields, StoreSelection } from './storeSelection';

class Counter extends Store<{ n: number; tags: string[]; other: number }> {
  set(patch: Partial<{ n: number; tags: string[]; other: number }>) {
    this.update(patch);
  }
}

describe('StoreSelection', () => {
  it('answers the same value while the selected part is equal, a new one when it changes', () => {
    const store = new Counter({ n: 1, tags: ['a'], other: 0 });
    const tags = new StoreSelection(store, (s) => [...s.tags], sameFields);
    const first = tags.get();
    store.set({ other: 1 });
    expect(tags.get()).toBe(first); // a fresh but equal array keeps the old one
    store.set({ tags: ['a', 'b'] });
    expect(tags.get()).toEqual(['a', 'b']);
    expect(tags.get()).not.toBe(first);
  });

  it('works the value out again for a new selector', () => {
    const store = new Counter({ n: 2, tags: [], other: 0 });
    const pick = new StoreSelection(store, (s) => s.n);
    expect(pick.get()).toBe(2);
    pick.reselect((s) => s.n * 10);
    expect(pick.get()).toBe(20);
  });

  it('compares records one level deep', () => {
    const shared = { x: 1 };
    expect(sameFields({ a: 1, b: shared }, { a: 1, b: shared })).toBe(true);
    expect(sameFields({ a: 1, b: { x: 1 } }, { a: 1, b: { x: 1 } })).toBe(false);
    expect(sameFields({ a: 1 }, { a: 1, b: undefined })).toBe(false);
    expect(sameFields(['a'], ['a'])).toBe(true);
    expect(sameFields(null, null)).toBe(true);
  });
});
