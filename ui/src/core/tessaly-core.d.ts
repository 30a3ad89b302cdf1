// Types of the WebAssembly core (build/core/tessaly-core.mjs), imported as '@core'.
import type { CoreModule } from './types';

export default function createCore(options?: { wasmBinary?: Uint8Array }): Promise<CoreModule>;
