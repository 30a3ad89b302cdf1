// One value derived from a store's snapshot, kept as the same object while it stays equal, so
// that a view reading it is not drawn again for changes elsewhere in the store.
import type { Store } from './Store';

/** Whether two selected values count as the same. */
export type Equality<T> = (a: T, b: T) => boolean;

/** Equal records: the same keys holding identical values (one level deep). */
export function sameFields<T>(a: T, b: T): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((k) => Object.prototype.hasOwnProperty.call(b, k) && Object.is((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k]));
}

/** A value selected from a store; get() answers the previous object while the new one is equal. */
export class StoreSelection<S extends object, T> {
  private seen: Readonly<S> | null = null;
  private value: T | undefined;
  private held = false;

  constructor(
    readonly store: Store<S>,
    private select: (state: Readonly<S>) => T,
    private readonly equal: Equality<T> = Object.is,
  ) {}

  /** Takes a new selector (a view's closure over its latest props); the value is worked out again. */
  reselect(select: (state: Readonly<S>) => T): void {
    if (select === this.select) return;
    this.select = select;
    this.seen = null;
  }

  get = (): T => {
    const state = this.store.snapshot;
    if (state === this.seen) return this.value as T;
    const next = this.select(state);
    this.seen = state;
    if (!this.held || !this.equal(this.value as T, next)) {
      this.value = next;
      this.held = true;
    }
    return this.value as T;
  };
}
