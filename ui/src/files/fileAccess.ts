// Reading and saving whole files from the page, through the first available of: a native
// bridge published on the page, the desktop host's dialogs, or the plain browser (downloads
// and a file chooser). A cancelled dialog gives null, never an error.
import { decodeEnvelope, encodeEnvelope } from '../engine/envelope';

/** A file the engine produced. */
export interface OutputFile {
  name: string;
  mime: string;
  bytes: Uint8Array;
}

/** A dialog filter: display name and extensions without dot. */
export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface OpenedFile {
  name: string;
  bytes: Uint8Array;
}

export interface FileAccess {
  /** Where the file went, or null when the user cancelled. */
  saveFile(file: OutputFile, filter: FileFilter): Promise<string | null>;
  /** The folder (or place) that received the files, or null when cancelled. */
  saveFiles(files: readonly OutputFile[]): Promise<string | null>;
  openFile(filter: FileFilter): Promise<OpenedFile | null>;
}

/** The optional native bridge; contents cross it as standard base64 with padding. */
export interface NativeBridge {
  saveFile(name: string, base64: string, extensions: string[]): Promise<string | null | undefined>;
  saveFiles(files: { name: string; base64: string }[]): Promise<string | null | undefined>;
  openFile(extensions: string[]): Promise<{ name: string; base64: string } | null | undefined>;
}

export const BRIDGE_NAME = '__OSTREL_XCODE_BRIDGE__';
export const FOLDER_DIALOG_TITLE = '选择导出文件夹';
export const BROWSER_DOWNLOADS = '浏览器下载文件夹';
export const DOWNLOAD_GAP_MS = 250;
export const LINK_LIFETIME_MS = 10_000;

export function toBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

export function fromBase64(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export class BridgeFileAccess implements FileAccess {
  constructor(private readonly bridge: NativeBridge) {}

  async saveFile(file: OutputFile, filter: FileFilter) {
    return (await this.bridge.saveFile(file.name, toBase64(file.bytes), filter.extensions)) ?? null;
  }
  async saveFiles(files: readonly OutputFile[]) {
    return (await this.bridge.saveFiles(files.map((f) => ({ name: f.name, base64: toBase64(f.bytes) })))) ?? null;
  }
  async openFile(filter: FileFilter) {
    const opened = await this.bridge.openFile(filter.extensions);
    return opened ? { name: opened.name, bytes: fromBase64(opened.base64) } : null;
  }
}

type Fetch = (input: string, init?: RequestInit) => Promise<Response>;

async function failure(response: Response): Promise<Error> {
  try {
    const body = (await response.json()) as { error?: unknown };
    if (typeof body.error === 'string') return new Error(body.error);
  } catch {
    // no JSON body: fall through to the status
  }
  return new Error(`HTTP ${response.status}`);
}

/** A host answer that carries a file as an envelope; any JSON answer (a cancel) gives null. */
async function openedFrom(response: Response): Promise<OpenedFile | null> {
  if (!response.ok) throw await failure(response);
  if ((response.headers.get('Content-Type') ?? '').startsWith('application/octet-stream')) {
    const opened = decodeEnvelope(new Uint8Array(await response.arrayBuffer()));
    if (typeof opened.name === 'string' && opened.bytes instanceof Uint8Array) return { name: opened.name, bytes: opened.bytes };
  }
  return null;
}

/** The file the desktop window was started with, handed over once; null when there is none. */
export async function hostLaunchFile(fetchFn: Fetch = (input, init) => fetch(input, init)): Promise<OpenedFile | null> {
  return openedFrom(await fetchFn('/host/launch-file', { method: 'POST' }));
}

const hostFilters = (filter: FileFilter) => [{ name: filter.name, patterns: filter.extensions.map((e) => `*.${e}`) }];

/** The desktop host's dialogs, reached over its /host paths. */
export class DesktopFileAccess implements FileAccess {
  constructor(
    private readonly translate: (text: string) => string,
    private readonly fetchFn: Fetch = (input, init) => fetch(input, init),
  ) {}

  async saveFile(file: OutputFile, filter: FileFilter) {
    const answer = await this.post('/host/save', encodeEnvelope({
      name: file.name,
      mime: file.mime,
      filters: hostFilters({ ...filter, name: this.translate(filter.name) }),
      bytes: file.bytes,
    }));
    return answer.saved === true && typeof answer.path === 'string' ? answer.path : null;
  }

  async saveFiles(files: readonly OutputFile[]) {
    const answer = await this.post('/host/save-folder', encodeEnvelope({
      files: files.map((f) => ({ name: f.name, bytes: f.bytes })),
      title: this.translate(FOLDER_DIALOG_TITLE),
    }));
    return answer.saved === true && typeof answer.folder === 'string' ? answer.folder : null;
  }

  async openFile(filter: FileFilter) {
    const response = await this.fetchFn('/host/open', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ title: this.translate(filter.name), filters: hostFilters({ ...filter, name: this.translate(filter.name) }) }),
    });
    return openedFrom(response);
  }

  private async post(path: string, body: Uint8Array): Promise<Record<string, unknown>> {
    const response = await this.fetchFn(path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/octet-stream' },
      body: body as BodyInit,
    });
    if (!response.ok) throw await failure(response);
    return (await response.json()) as Record<string, unknown>;
  }
}

/** What the browser fallback needs from the page, so it can be driven without one. */
export interface BrowserPage {
  download(file: OutputFile): void;
  chooseFile(accept: string): Promise<File | null>;
  sleep(ms: number): Promise<void>;
}

export const documentPage: BrowserPage = {
  download(file) {
    const url = URL.createObjectURL(new Blob([file.bytes as BlobPart], { type: file.mime }));
    const link = document.createElement('a');
    link.href = url;
    link.download = file.name;
    link.style.display = 'none';
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), LINK_LIFETIME_MS);
  },
  chooseFile(accept) {
    return new Promise((resolve) => {
      const input = document.createElement('input');
      input.type = 'file';
      input.accept = accept;
      input.addEventListener('change', () => resolve(input.files?.[0] ?? null));
      input.addEventListener('cancel', () => resolve(null));
      input.click();
    });
  },
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
};

/** A plain browser: downloads and a file chooser. */
export class BrowserFileAccess implements FileAccess {
  constructor(private readonly page: BrowserPage = documentPage) {}

  async saveFile(file: OutputFile) {
    this.page.download(file);
    return file.name;
  }

  async saveFiles(files: readonly OutputFile[]) {
    for (let i = 0; i < files.length; i++) {
      if (i > 0) await this.page.sleep(DOWNLOAD_GAP_MS);
      this.page.download(files[i]);
    }
    return BROWSER_DOWNLOADS;
  }

  async openFile(filter: FileFilter) {
    const file = await this.page.chooseFile(filter.extensions.map((e) => `.${e}`).join(','));
    return file ? { name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) } : null;
  }
}

/** The first available way: the bridge, then the desktop host, then the browser. */
export function chooseFileAccess(
  hostMode: 'desktop' | 'browser',
  translate: (text: string) => string,
  scope: Record<string, unknown> = globalThis as unknown as Record<string, unknown>,
): FileAccess {
  const bridge = scope[BRIDGE_NAME] as NativeBridge | undefined;
  if (bridge && typeof bridge === 'object') return new BridgeFileAccess(bridge);
  if (hostMode === 'desktop') return new DesktopFileAccess(translate);
  return new BrowserFileAccess();
}
