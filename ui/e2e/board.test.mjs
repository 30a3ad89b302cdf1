// The figure board in chromium against `tessaly serve`: a stats figure from the generate tab, a
// foundation placeholder from the module picker and a slot replaced by a pasted table's analysis
// make a three-panel board with letters A–C; a slot edited in the generate tab comes back
// through the banner; the board exports as downloads whose names mark it simulated, and saves
// as a board project that a fresh page opens.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { useWorkbench } from './harness.mjs';

const RENDER_TIMEOUT = 90_000;
const CHECK_CODE = /^[0-9A-Z]{4}-[0-9A-Z]{4}$/;
const TABLE = ['对照\t处理', '12.1\t15.3', '11.4\t16.0', '12.8\t14.7', '11.9\t15.8', '12.3\t15.1'].join('\n');
const bench = useWorkbench();
let folder;

before(() => {
  folder = mkdtempSync(path.join(tmpdir(), 'tessaly-board-'));
});
after(() => {
  rmSync(folder, { recursive: true, force: true });
});

const board = (page) => page.evaluate(() => globalThis.__tsyPage.board.snapshot);

/** Waits until the board shows the answer to its current plan with this many drawn slots. */
async function drawn(page, count) {
  await page.waitForFunction(
    (n) => {
      const b = globalThis.__tsyPage.board.snapshot;
      if (b.busy) return false;
      if (b.error !== null) return true;
      const ids = b.plan.slots.map((s) => s.id).join();
      return b.result?.ready === true && b.result.slots.map((s) => s.id).join() === ids && b.result.slots.filter((s) => s.label).length === n;
    },
    count,
    { timeout: RENDER_TIMEOUT },
  );
  const { error } = await board(page);
  assert.equal(error, null);
}

describe('figure board', { timeout: 300_000 }, () => {
  test('three slots, one of them measured, are drawn, edited and exported', async () => {
    const { page, errors } = await bench.openPage();

    // a measured analysis to replace a slot with
    await page.getByRole('radio', { name: '实测分析' }).click();
    await page.getByRole('textbox', { name: '或者粘贴' }).fill(TABLE);
    await page.getByRole('button', { name: '导入粘贴的内容' }).click();
    await page.waitForFunction(() => globalThis.__tsyPage.measured.snapshot.result?.ready === true, null, { timeout: RENDER_TIMEOUT });

    // the generate tab's stats figure, then the board's introduction
    await page.getByRole('radio', { name: '教学模拟' }).click();
    await page.getByRole('tab', { name: '生成' }).click();
    await page.getByRole('combobox', { name: '模块' }).selectOption('stats');
    await page.getByRole('tab', { name: '拼版' }).click();
    assert.equal(await page.getByRole('heading', { name: '怎么开始' }).count(), 1);
    assert.match(await page.locator('.board-slots').textContent(), /还没有图位。/);

    await page.getByRole('button', { name: '加入「生成」页当前的图' }).click();
    const picker = page.getByRole('combobox', { name: '或加一个模块的占位' });
    await picker.selectOption('foundation');
    await page.getByRole('button', { name: '添加', exact: true }).click();
    await picker.selectOption('stats');
    await page.getByRole('button', { name: '添加', exact: true }).click();
    const rows = page.locator('.slot-row');
    assert.equal(await rows.count(), 3);
    const replace = rows.nth(2).getByRole('button', { name: '换成实测' });
    assert.equal(await replace.getAttribute('title'), '换成「粘贴的数据.txt」的分析');
    await replace.click();
    await drawn(page, 3);

    // letters, badges and the status line
    let state = await board(page);
    assert.deepEqual(
      state.plan.slots.map((s) => s.content.kind),
      ['sim', 'sim', 'measured'],
    );
    assert.deepEqual(await rows.locator('.slot-letter').allTextContents(), ['A', 'B', 'C']);
    assert.deepEqual(await rows.locator('.badge').allTextContents(), ['模拟占位', '模拟占位', '实测数据']);
    assert.equal(await rows.nth(2).locator('.slot-line').textContent(), '原件 粘贴的数据.txt');
    assert.equal(await page.locator('.board-status-line').textContent(), '包含模拟面板：A、B');
    assert.equal(await page.getByRole('heading', { name: '怎么开始' }).count(), 0);
    const figure = page.getByRole('img', { name: '图版' });
    assert.match(await figure.getAttribute('data-check-code'), CHECK_CODE);
    assert.equal(await rows.nth(2).getByRole('button', { name: '换回占位' }).count(), 1);

    // editing a slot in the generate tab and storing it back
    const before = state.plan.slots[1].content.spec;
    await rows.nth(1).getByRole('button', { name: '编辑' }).click();
    assert.equal(await page.getByRole('tab', { name: '生成' }).getAttribute('aria-selected'), 'true');
    assert.match(await page.locator('.slot-banner').textContent(), /正在编辑图版的图位「/);
    await page.getByRole('button', { name: '换一批随机样本' }).click();
    await page.getByRole('button', { name: '存回图位' }).click();
    assert.equal(await page.getByRole('tab', { name: '拼版' }).getAttribute('aria-selected'), 'true');
    await drawn(page, 3);
    state = await board(page);
    assert.equal(state.editing, null);
    assert.equal(state.plan.slots[1].content.spec.moduleId, before.moduleId);
    assert.notEqual(state.plan.slots[1].content.spec.seedCode, before.seedCode);

    // the export: downloads named SIM_board_…, the written line, fingerprints and the record
    const saved = [];
    page.on('download', async (download) => {
      const target = path.join(folder, download.suggestedFilename());
      await download.saveAs(target);
      saved.push(target);
    });
    await page.getByRole('button', { name: '导出图版' }).click();
    const written = page.locator('.board-export .written');
    await written.waitFor({ timeout: RENDER_TIMEOUT });
    const count = Number(/^已写出 (\d+) 个文件到 浏览器下载文件夹$/.exec(await written.textContent())?.[1]);
    assert.ok(count >= 4, await written.textContent());
    for (let i = 0; i < 100 && saved.length < count; i++) await new Promise((r) => setTimeout(r, 100));
    const names = saved.map((f) => path.basename(f));
    assert.equal(names.length, count, names.join(' '));
    assert.ok(names.every((n) => n.startsWith('SIM_board_')), names.join(' '));
    const manifest = JSON.parse(readFileSync(saved.find((f) => f.endsWith('.manifest.json')), 'utf8'));
    assert.equal(manifest.dataOrigin, 'simulated');
    assert.deepEqual(manifest.board.simulatedTiles, ['A', 'B']);
    const stored = await page.evaluate(() => ({
      records: JSON.parse(localStorage.getItem('tsy.hash-queue')),
      known: JSON.parse(localStorage.getItem('tsy.simulated-fingerprints')),
    }));
    assert.deepEqual(
      stored.records.map((r) => [r.origin, r.checkCode, r.files.length, r.figures.length]),
      [['simulated', manifest.checkCode, count, 1]],
    );
    assert.ok(stored.known.some((f) => f === 'img:' + stored.records[0].figures[0]));

    // saved on the board tab it is a board project, which a fresh page opens on its board tab
    const download = page.waitForEvent('download');
    await page.getByRole('button', { name: '保存工程' }).click();
    const project = path.join(folder, (await download).suggestedFilename());
    await (await download).saveAs(project);
    assert.equal(path.basename(project), '未命名图版.tsyproj');
    const reopened = await bench.openPage();
    const chooser = reopened.page.waitForEvent('filechooser');
    await reopened.page.getByRole('button', { name: '打开工程' }).click();
    await (await chooser).setFiles(project);
    await reopened.page.locator('.notice').waitFor({ timeout: RENDER_TIMEOUT });
    assert.equal(await reopened.page.locator('.notice .notice-text').textContent(), '已打开图版「未命名图版」，各实测图位的原件哈希与保存时一致。');
    assert.equal(await reopened.page.getByRole('tab', { name: '拼版' }).getAttribute('aria-selected'), 'true');
    await drawn(reopened.page, 3);
    const opened = await board(reopened.page);
    assert.deepEqual(opened.plan.slots, state.plan.slots);
    assert.equal(opened.result.checkCode, manifest.checkCode);
    assert.deepEqual([...errors, ...reopened.errors], []);
    await reopened.page.close();
    await page.close();
  });
});
