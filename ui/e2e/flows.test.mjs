// Export, verification, save and open in chromium against `tessaly serve`: the browser path
// saves by download and opens through a file chooser.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { useWorkbench } from './harness.mjs';

const RENDER_TIMEOUT = 60_000;
const bench = useWorkbench();
let folder;

before(() => {
  folder = mkdtempSync(path.join(tmpdir(), 'tessaly-flows-'));
});
after(() => {
  rmSync(folder, { recursive: true, force: true });
});

/** A page whose first preview has arrived. */
async function openPage() {
  const opened = await bench.openPage();
  await opened.page.waitForFunction(() => globalThis.__tsyPage?.sim.snapshot.result, null, { timeout: RENDER_TIMEOUT });
  return opened;
}

const noticeText = (page) => page.locator('.notice .notice-text').textContent();

/** Clicks and collects the downloads it starts, saved into the test folder. */
async function downloadsOf(page, count, click) {
  const saved = [];
  const done = new Promise((resolve) => {
    page.on('download', async (download) => {
      const target = path.join(folder, download.suggestedFilename());
      await download.saveAs(target);
      saved.push(target);
      if (saved.length === count) resolve();
    });
  });
  await click();
  await done;
  page.removeAllListeners('download');
  return saved;
}

describe('export, verify, save and open', { timeout: 120_000 }, () => {
  let exported = [];

  test('the export tab shows the size at the chosen scale and resolution, and exports the bundle as downloads', async () => {
    const { page, errors } = await openPage();
    await page.getByRole('tab', { name: '导出' }).click();
    await page.getByLabel('倍率').selectOption('3');
    await page.getByLabel('分辨率').selectOption('600');
    // the size follows the latest preview, whose scale may settle after the tab switch
    await page.waitForFunction(() => !globalThis.__tsyPage.sim.snapshot.rendering, null, { timeout: RENDER_TIMEOUT });
    const { width, height, scale } = await page.evaluate(() => globalThis.__tsyPage.sim.snapshot.result);
    const px = (n) => Math.round((n / scale) * 3);
    const cm = (n) => ((px(n) / 600) * 2.54).toFixed(1);
    assert.equal(
      await page.locator('.export-size').textContent(),
      `导出尺寸约 ${px(width)} × ${px(height)} 像素，600  DPI 下约  ${cm(width)} × ${cm(height)} cm`,
    );
    await page.getByRole('radio', { name: /分析流程测试/ }).check();
    const button = page.getByRole('button', { name: '导出（分析流程测试）' });
    const files = await page.evaluate(() => globalThis.__tsyPage.client.exportFigure(globalThis.__tsyPage.sim.snapshot.spec, { scale: 1, dpi: 150, includeCleanAndAnnotated: true }));
    exported = await downloadsOf(page, files.files.length, () => button.click());
    assert.equal(await noticeText(page), `已导出 ${files.files.length} 个文件`);
    assert.match(await page.locator('.receipt').textContent(), /上次导出位置：浏览器下载文件夹/);
    const names = exported.map((f) => path.basename(f));
    assert.ok(names.some((n) => n.endsWith('.manifest.json')), names.join(' '));
    assert.ok(names.some((n) => n.endsWith('.png')), names.join(' '));
    const manifest = JSON.parse(readFileSync(exported.find((f) => f.endsWith('.manifest.json')), 'utf8'));
    assert.deepEqual(manifest.purpose, { id: 'pipeline', label: '分析流程测试' });
    const known = await page.evaluate(() => JSON.parse(localStorage.getItem('tsy.simulated-fingerprints')));
    assert.ok(known.some((f) => /^img:[0-9a-f]{16}$/.test(f)));
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the verification page reads the exported files back as intact and simulated', async () => {
    assert.ok(exported.length > 0, 'needs the export above');
    const { page } = await openPage();
    await page.getByRole('tab', { name: '校验' }).click();
    await page.getByLabel('选择文件').setInputFiles(exported);
    await page.locator('.verify-summary').waitFor({ timeout: RENDER_TIMEOUT });
    assert.equal(await page.locator('.verify-file').count(), exported.length);
    const png = page.locator('.verify-file[data-kind="png"]').first();
    assert.equal(await png.getAttribute('data-origin'), 'simulated');
    assert.match(await png.locator('.badge').textContent(), /PNG 图 · 模拟数据/);
    assert.equal(await page.locator('.verify-file [data-verdict="bad"]').count(), 0);
    await page.close();
  });

  test('a project saves as a download and reopens with its hash check', async () => {
    const { page } = await openPage();
    await page.getByRole('textbox', { name: '工程名称' }).fill('小鼠/实验:1');
    const seed = await page.evaluate(() => globalThis.__tsyPage.sim.snapshot.spec.seedCode);
    const [saved] = await downloadsOf(page, 1, () => page.getByRole('button', { name: '保存工程' }).click());
    assert.equal(path.basename(saved), '小鼠_实验_1.tsyproj');
    assert.equal(await noticeText(page), '工程已保存');

    const reopened = await openPage();
    const chooser = reopened.page.waitForEvent('filechooser');
    await reopened.page.getByRole('button', { name: '打开工程' }).click();
    await (await chooser).setFiles(saved);
    await reopened.page.locator('.notice').waitFor();
    assert.equal(await noticeText(reopened.page), '已打开工程「小鼠/实验:1」。');
    assert.equal(await reopened.page.evaluate(() => globalThis.__tsyPage.sim.snapshot.spec.seedCode), seed);

    const broken = path.join(folder, 'broken.tsyproj');
    writeFileSync(broken, 'not a zip');
    const again = reopened.page.waitForEvent('filechooser');
    await reopened.page.getByRole('button', { name: '打开工程' }).click();
    await (await again).setFiles(broken);
    await reopened.page.locator('.notice[data-kind="error"]').waitFor();
    assert.equal(await noticeText(reopened.page), '打不开：这不是有效的工程文件');
    assert.equal(await reopened.page.evaluate(() => globalThis.__tsyPage.sim.snapshot.spec.seedCode), seed);
    await page.close();
    await reopened.page.close();
  });
});
