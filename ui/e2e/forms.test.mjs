// The generate and results tabs in chromium against `tessaly serve`: forms, presets, the live
// preview, mean drags, the editable sheet, the sample lock and both interface languages.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { useWorkbench } from './harness.mjs';

const RENDER_TIMEOUT = 60_000;
const bench = useWorkbench();

async function openPage(lang = 'zh') {
  const opened = await bench.openPage({ lang });
  await settled(opened.page);
  return opened;
}

/** Waits until the preview shows a finished render of the current spec. */
async function settled(page) {
  await page.waitForFunction(
    () => {
      const p = globalThis.__tsyPage;
      const frame = document.querySelector('.preview-frame');
      return p && p.sim.snapshot.result && !p.sim.snapshot.rendering && frame?.dataset.rendering === 'false';
    },
    null,
    { timeout: RENDER_TIMEOUT },
  );
}

const sim = (page, read) => page.evaluate(read);
const checkCode = (page) => page.locator('canvas.preview-canvas').getAttribute('data-check-code');

async function chooseModule(page, id) {
  await page.getByRole('combobox', { name: '模块' }).selectOption(id);
  await page.waitForFunction((m) => globalThis.__tsyPage.sim.snapshot.spec.moduleId === m, id);
  await settled(page);
}

describe('module forms', () => {
  test('lists unbuilt modules without letting them be chosen', async () => {
    const { page, errors } = await openPage();
    const picker = page.getByRole('combobox', { name: '模块' });
    assert.equal(await picker.inputValue(), 'foundation');
    const wb = picker.locator('option[value="wb"]');
    assert.equal(await wb.isDisabled(), true);
    assert.match(await wb.getAttribute('title'), /^模块尚未实现：/);
    assert.equal(await picker.locator('option[value="stats"]').isDisabled(), false);
    assert.equal(await picker.locator('optgroup').count(), 5);
    // typing chooses the first buildable match at once
    await page.getByRole('searchbox', { name: '搜索模块（如 ROC、生存、单细胞、WB）' }).fill('统计图');
    await page.waitForFunction(() => globalThis.__tsyPage.sim.snapshot.spec.moduleId === 'stats');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a typed parameter updates the preview, and the preset then reads "modified" until restored', async () => {
    const { page, errors } = await openPage();
    const before = await checkCode(page);
    const preset = page.getByRole('combobox', { name: '预设' });
    assert.equal(await preset.inputValue(), 'default');
    const box = page.locator('[data-path="spots"] .number-box');
    await box.fill('13');
    await page.waitForTimeout(300);
    assert.equal(await sim(page, () => globalThis.__tsyPage.sim.snapshot.spec.params.spots), 6); // not yet: still typing
    await box.press('Enter');
    await settled(page);
    assert.equal(await sim(page, () => globalThis.__tsyPage.sim.snapshot.spec.params.spots), 13);
    assert.notEqual(await checkCode(page), before);
    assert.equal(await preset.inputValue(), '');
    assert.equal(await preset.locator('option:checked').textContent(), '已修改');

    // a value beyond the range is snapped; garbage and Escape bring the value back
    await box.fill('99');
    await box.press('Enter');
    assert.equal(await box.inputValue(), '24');
    await box.fill('abc');
    await box.blur();
    assert.equal(await box.inputValue(), '24');
    await box.fill('3');
    await box.press('Escape');
    assert.equal(await box.inputValue(), '24');

    await page.getByRole('button', { name: '恢复预设' }).click();
    await settled(page);
    assert.equal(await preset.inputValue(), 'default');
    assert.equal(await box.inputValue(), '6');
    assert.equal(await checkCode(page), before);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('lock refuses randomise-all with the lock warning; unlocked it draws a new sample and parameters', async () => {
    const { page } = await openPage();
    const seed = () => sim(page, () => globalThis.__tsyPage.sim.snapshot.spec.seedCode);
    const first = await seed();
    await page.getByRole('button', { name: '锁定当前样本' }).click();
    assert.equal(await page.locator('.status-bar .locked').textContent(), '样本已锁定');
    await page.getByRole('button', { name: '全部随机' }).click();
    assert.match(await page.locator('.notice-text').textContent(), /^当前样本已锁定/);
    await page.getByRole('button', { name: '换一批随机样本' }).click();
    assert.equal(await seed(), first);
    await page.getByRole('button', { name: '样本已锁定' }).click();
    await page.getByRole('button', { name: '全部随机' }).click();
    await settled(page);
    assert.notEqual(await seed(), first);
    assert.equal(await page.getByRole('combobox', { name: '预设' }).inputValue(), '');
    await page.close();
  });

  test('showWhen hides the automatic-choice field unless the test is automatic', async () => {
    const { page } = await openPage();
    await chooseModule(page, 'stats');
    const strategy = page.locator('[data-path="style.testStrategy"]');
    assert.equal(await strategy.count(), 1);
    await page.locator('[data-path="style.test"] select').selectOption('anova');
    await settled(page);
    assert.equal(await strategy.count(), 0);
    await page.close();
  });
});

describe('direct data edits', () => {
  test('a mean drag moves the mean once by the distance dragged, logged as one change', async () => {
    const { page, errors } = await openPage();
    await chooseModule(page, 'stats');
    const handle = page.locator('.handle[data-kind="mean"][data-group="0"]');
    const box = await handle.boundingBox();
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    const start = await sim(page, () => {
      const s = globalThis.__tsyPage.sim.snapshot;
      const h = s.result.handles.find((k) => k.kind === 'mean' && k.group === 0);
      const c = document.querySelector('canvas.preview-canvas').getBoundingClientRect();
      return { mean: s.spec.params.groups[0].mean, h, top: c.top, height: c.height, renderHeight: s.result.height };
    });
    await page.mouse.move(x, y);
    await page.mouse.down();
    for (let i = 1; i <= 12; i++) {
      await page.mouse.move(x, y - 5 * i);
      await page.waitForTimeout(30);
    }
    await page.mouse.up();
    await settled(page);
    // the value at the release row against the handle's value at pointer-down; the first preset
    // holds positive data, whose means scale by that ratio
    const row = ((y - 60 - start.top) / start.height) * start.renderHeight;
    const { y0, y1, v0, v1 } = start.h.axis;
    const released = v0 + ((y0 - row) / (y0 - y1)) * (v1 - v0);
    const expected = Math.round(((start.mean * released) / start.h.value) * 1e4) / 1e4;
    const after = await sim(page, () => {
      const s = globalThis.__tsyPage.sim.snapshot.spec;
      return { mean: s.params.groups[0].mean, history: s.history.map((e) => e.text) };
    });
    assert.ok(Math.abs(after.mean - expected) < 2e-4, `mean ${after.mean}, expected ${expected}`);
    assert.ok(after.mean > start.mean);
    assert.equal(after.history.length, 1);
    assert.match(after.history[0], /^「对照」均值：1 → /);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a typed cell becomes a manual value, shows as manual, and is logged', async () => {
    const { page, errors } = await openPage();
    await chooseModule(page, 'stats');
    await page.getByRole('button', { name: '同屏数据表与算法表述' }).click();
    const cell = page.locator('input[data-cell="0:1"]');
    await cell.fill('2.5');
    await cell.press('Enter');
    await settled(page);
    await page.waitForFunction(() => document.querySelector('input[data-cell="0:1"]')?.closest('td')?.dataset.state === 'manual');
    assert.equal(await page.locator('input[data-cell="0:1"]').inputValue(), '2.50');
    assert.match(await page.locator('input[data-cell="0:1"]').locator('xpath=..').getAttribute('title'), /^手动改过的值。基线 /);
    assert.equal(await page.evaluate(() => document.activeElement?.dataset.cell), '0:2'); // Enter moved down
    await page.getByRole('button', { name: '完整结果页' }).click();
    const log = page.locator('.change-log');
    assert.match(await log.locator('header').textContent(), /1  条/);
    assert.match(await log.locator('li').first().textContent(), /^\d\d:\d\d:\d\d「对照」第 2 个点：手动改值 [\d.]+ → 2\.5$/);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('English interface', () => {
  test('shows the forms, picker and actions in English', async () => {
    const { page, errors } = await openPage('en');
    assert.match(await page.locator('.picker-head').textContent(), /^Module75 items$/);
    assert.equal(await page.getByRole('button', { name: 'Randomize all' }).count(), 1);
    assert.equal(await page.getByRole('button', { name: 'Restore preset' }).count(), 1);
    assert.match(await page.locator('[data-path="spots"] .field-label').textContent(), /^Number of spots/);
    assert.equal(await page.getByRole('radiogroup', { name: 'View mode' }).getByRole('radio').count(), 3);
    const box = page.locator('[data-path="spots"] .number-box');
    assert.equal(await box.getAttribute('title'), 'Direct input: 0 – 24');
    await box.fill('4');
    await box.press('Enter');
    await settled(page);
    assert.equal(await page.getByRole('combobox', { name: 'Preset' }).locator('option:checked').textContent(), 'Modified');
    await page.getByRole('tab', { name: 'Guide' }).click();
    assert.match(await page.locator('.guide-tab').textContent(), /Simulated data, not experimental results · SIMULATED/);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
