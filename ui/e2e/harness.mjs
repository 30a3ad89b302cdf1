// Starts `tessaly serve` and a headless Debian chromium for the end-to-end tests.
// The executable is TESSALY_EXE, or build/tessaly beside ui/ (./dev build makes it).
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';

const uiDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export const executable = process.env.TESSALY_EXE ?? path.resolve(uiDir, '../build/tessaly');
const chromiumPath = process.env.TESSALY_CHROMIUM ?? '/usr/bin/chromium';

/** Runs `tessaly serve` on a free port; resolves with its tokened address. */
export function startServe() {
  if (!existsSync(executable)) throw new Error(`${executable} is missing: run ./dev build or set TESSALY_EXE`);
  const child = spawn(executable, ['serve'], { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, TSY_UI_LANG: '' } });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  return new Promise((resolve, reject) => {
    let stdout = '';
    const timer = setTimeout(() => fail(new Error('tessaly serve printed no address within 20 s')), 20_000);
    const fail = (error) => {
      clearTimeout(timer);
      child.kill();
      reject(new Error(`${error.message}\n${stderr}`));
    };
    child.on('exit', (code) => fail(new Error(`tessaly serve exited with ${code}`)));
    child.stdout.on('data', (chunk) => {
      stdout += chunk;
      const match = /http:\/\/127\.0\.0\.1:(\d+)\/\?token=\S+/.exec(stdout);
      if (!match) return;
      clearTimeout(timer);
      child.removeAllListeners('exit');
      resolve({
        address: match[0],
        origin: `http://127.0.0.1:${match[1]}`,
        stop: () => child.kill(),
      });
    });
  });
}

/** A headless chromium with a fresh profile that never reaches beyond this machine. */
export async function launchBrowser() {
  const profile = mkdtempSync(path.join(tmpdir(), 'tessaly-e2e-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    viewport: { width: 1360, height: 860 },
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
  });
  return {
    context,
    close: async () => {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/**
 * The workbench for one test file: `tessaly serve` and a browser, started before its tests and
 * stopped after them. `openPage` gives a fresh page with cleared storage and the store hook
 * (`__tsyPage`), optionally in a fixed interface language or with page time under test control.
 */
export function useWorkbench() {
  const bench = {};
  before(async () => {
    bench.serve = await startServe();
    bench.browser = await launchBrowser();
  });
  after(async () => {
    await bench.browser?.close();
    bench.serve?.stop();
  });
  bench.openPage = async ({ lang, clock = false } = {}) => {
    const page = await bench.browser.context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    if (clock) await page.clock.install();
    await page.addInitScript((l) => {
      globalThis.__TSY_E2E__ = true;
      if (l) globalThis.__TSY_UI_LANG__ = l;
    }, lang ?? null);
    await page.goto(bench.serve.address);
    await page.evaluate(() => localStorage.clear());
    await page.reload();
    await page.getByRole('tablist').waitFor();
    return { page, errors };
  };
  return bench;
}
