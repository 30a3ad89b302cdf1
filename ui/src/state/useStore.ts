// The one hook through which views read stores.
import { useSyncExternalStore } from 'react';
import type { Store } from './Store';

export function useStore<S extends object>(store: Store<S>): Readonly<S> {
  return useSyncExternalStore(store.subscribe, () => store.snapshot);
}
