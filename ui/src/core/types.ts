// The part of the WebAssembly core that the page calls. Every rule behind these names is the
// engine's own C++; the page never restates it.

/** A named random generator whose state lives in the core. */
export interface CoreRandomGenerator {
  uniform(): number;
  int(n: number): number;
  dispose(): void;
}

/** Result of normalising parameters and style against a module's schemas. */
export interface SpecValues {
  params: Record<string, unknown>;
  style: Record<string, unknown>;
  notes: string[];
}

/** The core module's exported surface. */
export interface CoreModule {
  normalizeSeedCode(text: string): string | null;
  newSeedCode(prefix: string, year?: number): string;
  sha256Hex(input: string | Uint8Array | ArrayBuffer): string;
  canonicalText(value: unknown): string;
  generatorFromText(text: string): CoreRandomGenerator;
  normalizeSpecValues(
    meta: unknown,
    seedCode: string,
    params: unknown,
    style: unknown,
    previous?: { params: unknown; style: unknown } | null,
  ): SpecValues;
  randomizeRecord(fields: unknown, values: unknown, generator: CoreRandomGenerator): Record<string, unknown>;
  /** The module metas and picker groups, in catalogue order. */
  catalogue(): unknown;
}
