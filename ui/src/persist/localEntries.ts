// The four entries the page keeps in local storage, and nothing else: the interface language,
// the fingerprints of simulated exports made here, the export-record switch and its queue.
// Storage that cannot be read counts as empty; failed writes leave the entry as it was.

/** The part of the Web Storage interface the page uses. */
export interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export const UI_LANG_KEY = 'tsy.uiLang';
export const FINGERPRINTS_KEY = 'tsy.simulated-fingerprints';
export const HASH_REGISTER_KEY = 'tsy.hash-register';
export const HASH_QUEUE_KEY = 'tsy.hash-queue';

export const MAX_FINGERPRINTS = 6000;
export const MAX_QUEUED_RECORDS = 2000;

const VALUE_SET_FINGERPRINT = /^[0-9a-f]{64}$/;
const IMAGE_FINGERPRINT = /^img:[0-9a-f]{16}$/;

/** Whether a text is a value-set fingerprint or an "img:" image fingerprint. */
export function isFingerprint(value: unknown): value is string {
  return typeof value === 'string' && (VALUE_SET_FINGERPRINT.test(value) || IMAGE_FINGERPRINT.test(value));
}

function read(storage: KeyValueStorage | null, key: string): string | null {
  try {
    return storage ? storage.getItem(key) : null;
  } catch {
    return null;
  }
}

function write(storage: KeyValueStorage | null, key: string, value: string): boolean {
  try {
    if (!storage) return false;
    storage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

function readJsonArray(storage: KeyValueStorage | null, key: string): unknown[] {
  const text = read(storage, key);
  if (text === null) return [];
  try {
    const parsed: unknown = JSON.parse(text);
    return Array.isArray(parsed) ? parsed : [];
  } catch {
    return [];
  }
}

/** The page's local storage, or null where there is none or it is refused. */
export function pageStorage(): KeyValueStorage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

/** The stored interface language: "en" selects English, anything else Chinese. */
export function readUiLang(storage: KeyValueStorage | null): 'zh' | 'en' {
  return read(storage, UI_LANG_KEY) === 'en' ? 'en' : 'zh';
}

/** Stores the interface language; false when the storage refused it. */
export function writeUiLang(storage: KeyValueStorage | null, lang: 'zh' | 'en'): boolean {
  return write(storage, UI_LANG_KEY, lang);
}

/** The fingerprints of simulated exports made on this machine, oldest first. */
export class KnownFingerprints {
  constructor(private readonly storage: KeyValueStorage | null) {}

  /** The stored list without entries of any other form. */
  list(): string[] {
    return readJsonArray(this.storage, FINGERPRINTS_KEY).filter(isFingerprint);
  }

  /** Appends new fingerprints, keeping the first of duplicates and only the newest 6000. */
  append(fingerprints: readonly string[]): void {
    const seen = new Set<string>();
    const merged: string[] = [];
    for (const f of [...this.list(), ...fingerprints.filter(isFingerprint)]) {
      if (seen.has(f)) continue;
      seen.add(f);
      merged.push(f);
    }
    write(this.storage, FINGERPRINTS_KEY, JSON.stringify(merged.slice(-MAX_FINGERPRINTS)));
  }
}

/** One export, as the hash register would receive it. */
export interface ExportRecord {
  origin: 'simulated' | 'measured';
  checkCode: string;
  files: string[];
  figures: string[];
  at: string;
}

function isExportRecord(value: unknown): value is ExportRecord {
  if (value === null || typeof value !== 'object') return false;
  const r = value as Record<string, unknown>;
  return typeof r.checkCode === 'string' && Array.isArray(r.files);
}

/**
 * The record of one export: the SHA-256 of every file in order and the image fingerprints
 * without their "img:" prefix.
 */
export function exportRecord(
  origin: ExportRecord['origin'],
  checkCode: string | undefined,
  fileHashes: readonly string[],
  fingerprints: readonly string[],
  now: Date,
): ExportRecord {
  return {
    origin,
    checkCode: checkCode ?? '',
    files: [...fileHashes],
    figures: fingerprints.filter((f) => f.startsWith('img:')).map((f) => f.slice(4)),
    at: now.toISOString(),
  };
}

/**
 * The local queue of export records, oldest first. No register endpoint is configured, so
 * the queue only grows on this machine (bounded to the newest 2000).
 */
export class ExportRecordQueue {
  constructor(private readonly storage: KeyValueStorage | null) {}

  /** Whether the register is on: only the stored value "off" switches it off. */
  enabled(): boolean {
    return read(this.storage, HASH_REGISTER_KEY) !== 'off';
  }

  records(): ExportRecord[] {
    return readJsonArray(this.storage, HASH_QUEUE_KEY).filter(isExportRecord);
  }

  append(record: ExportRecord): void {
    if (!this.enabled()) return;
    write(this.storage, HASH_QUEUE_KEY, JSON.stringify([...this.records(), record].slice(-MAX_QUEUED_RECORDS)));
  }
}

/** An in-memory storage (tests, and pages where local storage is refused). */
export class MemoryStorage implements KeyValueStorage {
  readonly entries = new Map<string, string>();
  getItem(key: string): string | null {
    return this.entries.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    this.entries.set(key, value);
  }
}
