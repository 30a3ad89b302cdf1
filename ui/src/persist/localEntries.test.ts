import { describe, expect, it } from 'vitest';
import {
  exportRecord,
  ExportRecordQueue,
  FINGERPRINTS_KEY,
  HASH_QUEUE_KEY,
  HASH_REGISTER_KEY,
  KnownFingerprints,
  MemoryStorage,
  readUiLang,
  UI_LANG_KEY,
  writeUiLang,
  type KeyValueStorage,
} from './localEntries';

const hex64 = (n: number) => n.toString(16).padStart(64, '0');

class BrokenStorage implements KeyValueStorage {
  getItem(): string | null {
    throw new Error('denied');
  }
  setItem(): void {
    throw new Error('quota');
  }
}

describe('interface language entry', () => {
  it.each([
    ['en', 'en'],
    ['EN', 'zh'],
    ['english', 'zh'],
    ['zh', 'zh'],
    [null, 'zh'],
  ])('stored %j reads as %s', (stored, lang) => {
    const s = new MemoryStorage();
    if (stored !== null) s.setItem(UI_LANG_KEY, stored);
    expect(readUiLang(s)).toBe(lang);
  });

  it('reports a refused write and reads a broken storage as empty', () => {
    expect(writeUiLang(new BrokenStorage(), 'en')).toBe(false);
    expect(readUiLang(new BrokenStorage())).toBe('zh');
    const s = new MemoryStorage();
    expect(writeUiLang(s, 'en')).toBe(true);
    expect(readUiLang(s)).toBe('en');
  });
});

describe('KnownFingerprints', () => {
  it('drops entries of any other form when reading', () => {
    const s = new MemoryStorage();
    const good = [hex64(1), 'img:0123456789abcdef'];
    const bad = [hex64(2).toUpperCase().replace(/^0/, 'A'), 'img:0123456789abcde', 'img:0123456789ABCDEF', 7, null, hex64(3) + '0'];
    s.setItem(FINGERPRINTS_KEY, JSON.stringify([good[0], ...bad, good[1]]));
    expect(new KnownFingerprints(s).list()).toEqual(good);
  });

  it('keeps the newest 6000 in order after appending to a full list', () => {
    const s = new MemoryStorage();
    const full = Array.from({ length: 6000 }, (_, i) => hex64(i));
    s.setItem(FINGERPRINTS_KEY, JSON.stringify(full));
    new KnownFingerprints(s).append([hex64(6000), hex64(6001), hex64(6002)]);
    const list = new KnownFingerprints(s).list();
    expect(list).toHaveLength(6000);
    expect(list[0]).toBe(hex64(3));
    expect(list.slice(-3)).toEqual([hex64(6000), hex64(6001), hex64(6002)]);
  });

  it('drops duplicates keeping the first occurrence', () => {
    const s = new MemoryStorage();
    const known = new KnownFingerprints(s);
    known.append([hex64(1), hex64(2)]);
    known.append([hex64(3), hex64(1), hex64(3)]);
    expect(known.list()).toEqual([hex64(1), hex64(2), hex64(3)]);
  });

  it('treats unreadable or non-array storage as empty', () => {
    const s = new MemoryStorage();
    s.setItem(FINGERPRINTS_KEY, '{not json');
    expect(new KnownFingerprints(s).list()).toEqual([]);
    s.setItem(FINGERPRINTS_KEY, '{"a":1}');
    expect(new KnownFingerprints(s).list()).toEqual([]);
    expect(new KnownFingerprints(new BrokenStorage()).list()).toEqual([]);
    expect(() => new KnownFingerprints(new BrokenStorage()).append([hex64(1)])).not.toThrow();
  });
});

describe('ExportRecordQueue', () => {
  const at = new Date(Date.UTC(2026, 11, 15, 12, 0, 0));

  it('builds a record with file hashes in order and image fingerprints without prefix', () => {
    expect(exportRecord('simulated', 'AWBE-MK7D', [hex64(9), hex64(8)], [hex64(5), 'img:00000000000000ff'], at)).toEqual({
      origin: 'simulated',
      checkCode: 'AWBE-MK7D',
      files: [hex64(9), hex64(8)],
      figures: ['00000000000000ff'],
      at: '2026-12-15T12:00:00.000Z',
    });
    expect(exportRecord('measured', undefined, [], [], at).checkCode).toBe('');
  });

  it('keeps the newest 2000 records and reads back only well-formed ones', () => {
    const s = new MemoryStorage();
    const old = Array.from({ length: 2000 }, (_, i) => exportRecord('measured', `c${i}`, [], [], at));
    s.setItem(HASH_QUEUE_KEY, JSON.stringify([{ checkCode: 3, files: [] }, { checkCode: 'x' }, ...old]));
    const queue = new ExportRecordQueue(s);
    queue.append(exportRecord('simulated', 'new', [hex64(1)], [], at));
    const records = queue.records();
    expect(records).toHaveLength(2000);
    expect(records[0].checkCode).toBe('c1');
    expect(records[1999].checkCode).toBe('new');
  });

  it.each([
    ['off', 0],
    ['OFF', 1],
    ['on', 1],
    [null, 1],
  ])('register %j queues %i record', (register, count) => {
    const s = new MemoryStorage();
    if (register !== null) s.setItem(HASH_REGISTER_KEY, register);
    new ExportRecordQueue(s).append(exportRecord('simulated', 'c', [], [], at));
    expect(new ExportRecordQueue(s).records()).toHaveLength(count);
  });
});
