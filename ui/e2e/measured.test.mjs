// The measured track in chromium against `tessaly serve`: a pasted two-group table becomes a
// figure with its check code, a recorded step changes the analysis, and the export arrives as
// downloads with a manifest that names the analysis.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { useWorkbench } from './harness.mjs';

const RENDER_TIMEOUT = 60_000;
const CHECK_CODE = /^[0-9A-Z]{4}-[0-9A-Z]{4}$/;
const TABLE = ['对照\t处理', '12.1\t15.3', '11.4\t16.0', '12.8\t14.7', '11.9\t15.8', '12.3\t15.1'].join('\n');
const bench = useWorkbench();
let folder;

before(() => {
  folder = mkdtempSync(path.join(tmpdir(), 'tessaly-measured-'));
});
after(() => {
  rmSync(folder, { recursive: true, force: true });
});

const store = (page) => page.evaluate(() => globalThis.__tsyPage.measured.snapshot);

/** Waits until the figure shows the answer to the current settings. */
async function settled(page) {
  await page.waitForFunction(
    () => {
      const m = globalThis.__tsyPage.measured.snapshot;
      return !m.busy && (m.error !== null || (m.result !== null && m.result.spec.steps.length === m.spec.steps.length));
    },
    null,
    { timeout: RENDER_TIMEOUT },
  );
  const { error } = await store(page);
  assert.equal(error, null);
}

describe('measured track', { timeout: 180_000 }, () => {
  test('a pasted table is analysed, a step is recorded, and the analysis exports', async () => {
    const { page, errors } = await bench.openPage();
    await page.getByRole('radio', { name: '实测分析' }).click();
    assert.equal(await page.getByRole('heading', { name: '实测分析' }).count(), 1);
    const paste = page.getByRole('button', { name: '导入粘贴的内容' });
    assert.equal(await paste.isDisabled(), true);
    await page.getByRole('textbox', { name: '或者粘贴' }).fill(TABLE);
    await paste.click();

    // the figure and its check code
    const figure = page.getByRole('img', { name: '实测数据的图' });
    await figure.waitFor({ timeout: RENDER_TIMEOUT });
    await settled(page);
    const first = await figure.getAttribute('data-check-code');
    assert.match(first, CHECK_CODE);
    assert.match(await page.locator('.status-bar').textContent(), new RegExp(`校验码 ${first}.*进入分析 10/10 个值`));
    assert.equal(await page.getByRole('textbox', { name: '工程名称' }).inputValue(), '粘贴的数据');
    const { result } = await store(page);
    assert.deepEqual(result.groups, ['对照', '处理']);
    assert.equal(await page.getByRole('switch', { name: '配对设计' }).isDisabled(), false);

    // a recorded step: the rule applies, the check code follows it, the log names it
    await page.getByLabel('处理方式').selectOption('exclude-rule');
    await page.getByRole('button', { name: '添加这一步' }).click();
    await settled(page);
    assert.equal(await page.locator('.step-list li').count(), 1);
    const second = await figure.getAttribute('data-check-code');
    assert.match(second, CHECK_CODE);
    assert.notEqual(second, first);
    await page.getByRole('tab', { name: '结果与记录' }).click();
    const log = page.locator('[data-section="log"] .entries li');
    assert.equal(await log.count(), 2);
    assert.match(await log.first().textContent(), /添加处理：按 Grubbs 法排除离群值$/);
    assert.match(await log.last().textContent(), /导入「粘贴的数据\.txt」，SHA-256 [0-9a-f]{64}$/);

    // the export: downloads, the receipt, the record and a manifest of this analysis
    await page.getByRole('tab', { name: '导出' }).click();
    const saved = [];
    page.on('download', async (download) => {
      const target = path.join(folder, download.suggestedFilename());
      await download.saveAs(target);
      saved.push(target);
    });
    await page.getByRole('button', { name: '导出', exact: true }).click();
    await page.locator('.receipt').waitFor({ timeout: RENDER_TIMEOUT });
    assert.match(await page.locator('.receipt').textContent(), /上次导出位置：浏览器下载文件夹/);
    const listed = await page.locator('.receipt li').count();
    for (let i = 0; i < 100 && saved.length < listed; i++) await new Promise((r) => setTimeout(r, 100));
    const names = saved.map((f) => path.basename(f)).sort();
    assert.equal(names.length, listed, names.join(' '));
    assert.ok(names.every((n) => n.startsWith(`粘贴的数据_${second}`)), names.join(' '));
    const manifest = JSON.parse(readFileSync(saved.find((f) => f.endsWith('.manifest.json')), 'utf8'));
    assert.equal(manifest.dataOrigin, 'measured');
    assert.equal(manifest.checkCode, second);
    assert.equal(manifest.steps.length, 1);
    const records = await page.evaluate(() => JSON.parse(localStorage.getItem('tsy.hash-queue')));
    assert.deepEqual(
      records.map((r) => [r.origin, r.checkCode, r.files.length, r.figures.length]),
      [['measured', second, listed, 0]],
    );
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a measured project saves with its source and reopens with the hash check', async () => {
    const { page } = await bench.openPage();
    await page.getByRole('radio', { name: '实测分析' }).click();
    await page.getByRole('textbox', { name: '或者粘贴' }).fill(TABLE);
    await page.getByRole('button', { name: '导入粘贴的内容' }).click();
    await page.getByRole('img', { name: '实测数据的图' }).waitFor({ timeout: RENDER_TIMEOUT });
    await settled(page);
    await page.getByLabel('处理方式').selectOption('exclude-rule');
    await page.getByRole('button', { name: '添加这一步' }).click();
    await settled(page);
    const before = await store(page);

    const download = page.waitForEvent('download');
    await page.getByRole('button', { name: '保存工程' }).click();
    const saved = path.join(folder, (await download).suggestedFilename());
    await (await download).saveAs(saved);
    assert.equal(path.basename(saved), '粘贴的数据.tsyproj');

    const reopened = await bench.openPage();
    const chooser = reopened.page.waitForEvent('filechooser');
    await reopened.page.getByRole('button', { name: '打开工程' }).click();
    await (await chooser).setFiles(saved);
    await reopened.page.locator('.notice').waitFor();
    assert.equal(
      await reopened.page.locator('.notice .notice-text').textContent(),
      '已打开实测分析工程「粘贴的数据」，原件哈希与保存时一致。',
    );
    await settled(reopened.page);
    const after = await store(reopened.page);
    assert.equal(after.file.sha256, before.file.sha256);
    assert.deepEqual(after.spec.steps, before.spec.steps);
    assert.equal(after.result.checkCode, before.result.checkCode);
    await page.close();
    await reopened.page.close();
  });
});
