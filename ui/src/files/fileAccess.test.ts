import { afterEach, describe, expect, it, vi } from 'vitest';
import { decodeEnvelope, encodeEnvelope } from '../engine/envelope';
import {
  BRIDGE_NAME,
  BridgeFileAccess,
  BrowserFileAccess,
  chooseFileAccess,
  DesktopFileAccess,
  fromBase64,
  hostLaunchFile,
  toBase64,
  type BrowserPage,
  type NativeBridge,
  type OutputFile,
} from './fileAccess';

const file = (name: string, bytes: number[]): OutputFile => ({ name, mime: 'image/png', bytes: new Uint8Array(bytes) });
const projectFilter = { name: '工程文件', extensions: ['tsyproj'] };
const translate = (t: string) => `[${t}]`;

afterEach(() => {
  vi.useRealTimers();
});

describe('base64 across the bridge', () => {
  it.each([
    [[], ''],
    [[0x66], 'Zg=='],
    [[0x66, 0x6f], 'Zm8='],
    [[0xff, 0x00, 0xfe], '/wD+'],
  ])('%j ↔ %s', (bytes, text) => {
    expect(toBase64(new Uint8Array(bytes))).toBe(text);
    expect([...fromBase64(text)]).toEqual(bytes);
  });

  it('survives more bytes than one chunk', () => {
    const big = new Uint8Array(70_000).map((_, i) => (i * 7) & 255);
    const back = fromBase64(toBase64(big));
    expect(back.length).toBe(big.length);
    expect(back.every((x, i) => x === big[i])).toBe(true);
  });
});

describe('chooseFileAccess', () => {
  it('takes the bridge when present, even in the desktop host', async () => {
    const bridge: NativeBridge = {
      saveFile: vi.fn(async () => '/x/a.png'),
      saveFiles: vi.fn(async () => null),
      openFile: vi.fn(async () => ({ name: 'p.tsyproj', base64: 'AAE=' })),
    };
    const access = chooseFileAccess('desktop', translate, { [BRIDGE_NAME]: bridge });
    expect(access).toBeInstanceOf(BridgeFileAccess);
    expect(await access.saveFile(file('a.png', [1, 2]), projectFilter)).toBe('/x/a.png');
    expect(bridge.saveFile).toHaveBeenCalledWith('a.png', 'AQI=', ['tsyproj']);
    expect(await access.saveFiles([file('a', [1])])).toBeNull();
    expect(await access.openFile(projectFilter)).toEqual({ name: 'p.tsyproj', bytes: new Uint8Array([0, 1]) });
  });

  it.each([
    ['desktop', DesktopFileAccess],
    ['browser', BrowserFileAccess],
  ] as const)('without a bridge in %s mode', (mode, kind) => {
    expect(chooseFileAccess(mode, translate, {})).toBeInstanceOf(kind);
  });
});

describe('DesktopFileAccess', () => {
  function host(respond: (url: string, init: RequestInit) => Response) {
    const calls: { url: string; init: RequestInit }[] = [];
    const access = new DesktopFileAccess(translate, async (url, init) => {
      calls.push({ url, init: init! });
      return respond(url, init!);
    });
    return { calls, access };
  }

  it('saves one file through the host dialog with the filter as its only filter', async () => {
    const { calls, access } = host(() => Response.json({ saved: true, path: '/home/u/a.png' }));
    expect(await access.saveFile(file('a.png', [5, 6]), projectFilter)).toBe('/home/u/a.png');
    expect(calls[0].url).toBe('/host/save');
    expect(decodeEnvelope(calls[0].init.body as Uint8Array)).toEqual({
      name: 'a.png',
      mime: 'image/png',
      filters: [{ name: '[工程文件]', patterns: ['*.tsyproj'] }],
      bytes: new Uint8Array([5, 6]),
    });
  });

  it('gives null for cancelled dialogs and the folder for a saved set', async () => {
    const cancelled = host(() => Response.json({ saved: false }));
    expect(await cancelled.access.saveFile(file('a', []), projectFilter)).toBeNull();
    expect(await cancelled.access.saveFiles([file('a', [])])).toBeNull();
    const saved = host(() => Response.json({ saved: true, folder: 'C:\\out', written: ['a', 'b'] }));
    expect(await saved.access.saveFiles([file('a', [1]), file('b', [2, 3])])).toBe('C:\\out');
    const sent = decodeEnvelope(saved.calls[0].init.body as Uint8Array);
    expect(sent).toEqual({ files: [{ name: 'a', bytes: new Uint8Array([1]) }, { name: 'b', bytes: new Uint8Array([2, 3]) }], title: '[选择导出文件夹]' });
  });

  it('opens a file from an envelope answer, and tells a cancel by its JSON answer', async () => {
    const opened = host(
      () => new Response(encodeEnvelope({ name: 'p.tsyproj', bytes: new Uint8Array([7]) }) as BodyInit, { headers: { 'Content-Type': 'application/octet-stream' } }),
    );
    expect(await opened.access.openFile(projectFilter)).toEqual({ name: 'p.tsyproj', bytes: new Uint8Array([7]) });
    expect(JSON.parse(opened.calls[0].init.body as string).filters).toEqual([{ name: '[工程文件]', patterns: ['*.tsyproj'] }]);
    const cancelled = host(() => Response.json({ cancelled: true }));
    expect(await cancelled.access.openFile(projectFilter)).toBeNull();
  });

  it('fails with the host message when it cannot write', async () => {
    const { access } = host(() => Response.json({ error: '写文件失败：a.png' }, { status: 500 }));
    await expect(access.saveFile(file('a.png', [1]), projectFilter)).rejects.toThrow('写文件失败：a.png');
  });
});

describe('hostLaunchFile', () => {
  it('takes the start-up file from an envelope, nothing from JSON, and fails with the host message', async () => {
    const answer = (response: Response) => {
      const calls: [string, RequestInit | undefined][] = [];
      return { calls, fetchFn: async (url: string, init?: RequestInit) => (calls.push([url, init]), response) };
    };
    const opened = answer(new Response(encodeEnvelope({ name: 'p.tsyproj', bytes: new Uint8Array([7]) }) as BodyInit, { headers: { 'Content-Type': 'application/octet-stream' } }));
    expect(await hostLaunchFile(opened.fetchFn)).toEqual({ name: 'p.tsyproj', bytes: new Uint8Array([7]) });
    expect(opened.calls).toEqual([['/host/launch-file', { method: 'POST' }]]);
    expect(await hostLaunchFile(answer(Response.json({ none: true })).fetchFn)).toBeNull();
    const refused = answer(Response.json({ error: '读文件失败：/a.tsyproj（不是普通文件）' }, { status: 500 }));
    await expect(hostLaunchFile(refused.fetchFn)).rejects.toThrow('读文件失败：/a.tsyproj（不是普通文件）');
  });
});

describe('BrowserFileAccess', () => {
  it('downloads several files 250 ms apart and names the downloads folder', async () => {
    vi.useFakeTimers();
    const started: [string, number][] = [];
    const page: BrowserPage = {
      download: (f) => started.push([f.name, Date.now()]),
      chooseFile: async () => null,
      sleep: (ms) => new Promise((r) => setTimeout(r, ms)),
    };
    const t0 = Date.now();
    const done = new BrowserFileAccess(page).saveFiles([file('a', []), file('b', []), file('c', [])]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(await done).toBe('浏览器下载文件夹');
    expect(started.map(([name, at]) => [name, at - t0])).toEqual([
      ['a', 0],
      ['b', 250],
      ['c', 500],
    ]);
  });

  it('asks the chooser for the filter extensions and reads the chosen file', async () => {
    const accept: string[] = [];
    const page: BrowserPage = {
      download: () => undefined,
      chooseFile: async (a) => (accept.push(a), new File([new Uint8Array([3, 4])], 'x.tsyproj')),
      sleep: async () => undefined,
    };
    const access = new BrowserFileAccess(page);
    expect(await access.openFile({ name: '表格', extensions: ['csv', 'xlsx'] })).toEqual({ name: 'x.tsyproj', bytes: new Uint8Array([3, 4]) });
    expect(accept).toEqual(['.csv,.xlsx']);
    expect(await access.saveFile(file('fig.png', [1]))).toBe('fig.png');
  });
});
