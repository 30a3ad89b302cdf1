// The one hook through which views read stores: the whole snapshot, or one value selected from
// it, in which case the view renders again only when that value changes.
import { useRef, useSyncExternalStore } from 'react';
import type { Store } from './Store';
import { StoreSelection, type Equality } from './storeSelection';

const whole = <S,>(state: S) => state;

export function useStore<S extends object>(store: Store<S>): Readonly<S>;
export function useStore<S extends object, T>(store: Store<S>, select: (state: Readonly<S>) => T, equal?: Equality<T>): T;
export function useStore<S extends object, T>(store: Store<S>, select?: (state: Readonly<S>) => T, equal?: Equality<T>): T {
  const selection = useRef<StoreSelection<S, T> | null>(null);
  const pick = select ?? (whole as (state: Readonly<S>) => T);
  if (selection.current === null || selection.current.store !== store) selection.current = new StoreSelection(store, pick, equal);
  else selection.current.reselect(pick);
  // The same snapshot serves a server render (the views' tests render to markup).
  return useSyncExternalStore(store.subscribe, selection.current.get, selection.current.get);
}
