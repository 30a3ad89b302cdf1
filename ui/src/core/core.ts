// Loads the WebAssembly core once per page.
import createCore from '@core';
import type { CoreModule } from './types';

let loading: Promise<CoreModule> | null = null;

export function loadCore(): Promise<CoreModule> {
  loading ??= createCore();
  return loading;
}
