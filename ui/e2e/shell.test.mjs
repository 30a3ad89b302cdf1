// The page's frame in chromium against `tessaly serve`: tabs and tracks, the preview of the
// first module, notices and their lifetimes, and the language switch.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { useWorkbench } from './harness.mjs';

const RENDER_TIMEOUT = 60_000;
const bench = useWorkbench();

/** A page with fake timers that flow with real time. */
const openPage = () => bench.openPage({ clock: true });

const tabNames = (page) => page.getByRole('tab').allTextContents();
const notice = (page) => page.locator('.notice');

describe('shell', () => {
  test('shows the six workspace tabs and keeps each track its state', async () => {
    const { page, errors } = await openPage();
    assert.equal(await page.title(), 'Tessaly');
    assert.deepEqual(await tabNames(page), ['生成', '分析结果', '拼版', '导出', '校验', '使用说明']);
    assert.equal(await page.getByRole('tab', { name: '生成' }).getAttribute('aria-selected'), 'true');

    await page.getByRole('tab', { name: '分析结果' }).click();
    assert.equal(await page.getByRole('tab', { name: '分析结果' }).getAttribute('aria-selected'), 'true');
    assert.equal(await page.getByRole('tab', { name: '生成' }).getAttribute('aria-selected'), 'false');
    assert.equal(await page.locator('.workspace').getAttribute('data-tab'), 'results');

    await page.getByRole('radio', { name: '实测分析' }).click();
    assert.deepEqual(await tabNames(page), ['数据与图', '结果与记录', '稳健性与补样', '导出']);
    for (const tab of await page.getByRole('tab').all()) assert.equal(await tab.isDisabled(), true);

    // a refused table keeps the tabs disabled and offers the blueprint; a usable one enables them
    const file = { sha256: '0'.repeat(64), name: '体重.csv', size: 10, kind: 'csv', sheets: [] };
    const spec = {
      source: file.sha256,
      mapping: { sheet: 0, layout: 'auto', groupColumn: -1, valueColumn: -1, idColumn: -1, unitColumn: -1, denominatorColumn: -1 },
      variable: { name: '', unit: '', type: 'auto', lower: 0, upper: 100 },
      steps: [],
      design: { reference: '', paired: false },
      style: {},
      log: [],
    };
    await page.evaluate(([f, s]) => globalThis.__tsyPage.measured.adopt({ ...f, refused: '没有这个模块：x' }, s, '体重'), [file, spec]);
    for (const tab of await page.getByRole('tab').all()) assert.equal(await tab.isDisabled(), true);
    assert.equal(await page.getByRole('heading').textContent(), '这份文件不能当作实测数据');
    assert.equal(await page.getByRole('button', { name: '以此为蓝本生成模拟数据' }).count(), 1);
    assert.equal(await page.getByRole('textbox', { name: '工程名称' }).inputValue(), '体重');
    await page.getByRole('button', { name: '换一份文件' }).click();
    await page.evaluate(([f, s]) => globalThis.__tsyPage.measured.adopt(f, s, '体重'), [file, spec]);
    for (const tab of await page.getByRole('tab').all()) assert.equal(await tab.isDisabled(), false);
    assert.equal(await page.getByRole('tab', { name: '数据与图' }).getAttribute('aria-selected'), 'true');

    await page.getByRole('radio', { name: '教学模拟' }).click();
    assert.equal(await page.getByRole('tab', { name: '分析结果' }).getAttribute('aria-selected'), 'true');

    // editing a board slot shows its banner outside the board tab
    await page.evaluate(() => {
      const { board } = globalThis.__tsyPage;
      board.adopt({ name: '图', slots: [{ id: 's1', title: '图 1B', content: { kind: 'empty' } }] });
      board.setEditing('s1');
    });
    assert.match(await page.locator('.slot-banner').textContent(), /正在编辑图版的图位「图 1B」/);
    await page.getByRole('tab', { name: '拼版' }).click();
    assert.equal(await page.locator('.slot-banner').count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('draws the foundation figure from the engine into the framed preview', async () => {
    const { page } = await openPage();
    const canvas = page.locator('canvas.preview-canvas');
    await page.waitForFunction(() => document.querySelector('canvas.preview-canvas')?.dataset.checkCode, null, {
      timeout: RENDER_TIMEOUT,
    });
    // The first change of a page draws a half-scale image before the full one: measure the last.
    await page.waitForFunction(() => !document.querySelector('.preview-frame')?.dataset.rendering?.includes('true'), null, {
      timeout: RENDER_TIMEOUT,
    });
    const checkCode = await canvas.getAttribute('data-check-code');
    assert.match(checkCode, /^[0-9A-Z]{4}-[0-9A-Z]{4}$/);
    assert.match(await page.locator('figcaption').textContent(), new RegExp(`校准图.*校验码 ${checkCode}`));
    const drawn = await canvas.evaluate((c) => {
      const { data } = c.getContext('2d').getImageData(0, 0, c.width, c.height);
      const colours = new Set();
      let opaque = 0;
      for (let i = 0; i < data.length; i += 4 * 97) {
        colours.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
        if (data[i + 3] === 255) opaque++;
      }
      return { width: c.width, height: c.height, colours: colours.size, opaque, samples: Math.ceil(data.length / (4 * 97)) };
    });
    assert.ok(drawn.width > 200 && drawn.height > 200, JSON.stringify(drawn));
    assert.ok(drawn.colours > 50, `a figure, not a blank: ${JSON.stringify(drawn)}`);
    assert.equal(drawn.opaque, drawn.samples);
    // the status bar gives the figure's natural size: the rendered size over the render scale
    const scale = Number(await canvas.getAttribute('data-scale'));
    const caption = await page.locator('figcaption .size').textContent();
    assert.equal(caption, `${Math.round(drawn.width / scale)} × ${Math.round(drawn.height / scale)} px`);
    await page.close();
  });

  test('a lost engine session fails the preview with the thread message; the next render opens a new one', async () => {
    const { page } = await openPage();
    await page.waitForFunction(() => document.querySelector('canvas.preview-canvas')?.dataset.checkCode, null, {
      timeout: RENDER_TIMEOUT,
    });
    // Page time stands still while the session is lost: after a slow render, a change is drawn at
    // half scale first and in full 160 ms later, and that later render is the next one, not this.
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
    const sessions = [];
    page.on('request', (r) => r.url().endsWith('/engine/session') && sessions.push(r.url()));
    await page.route('**/engine/request*', (route) =>
      route.fulfill({ status: 404, contentType: 'application/json', body: JSON.stringify({ error: '计算线程出错' }) }),
    );
    await page.evaluate(() => globalThis.__tsyPage.sim.setParam('spots', 3));
    await page.getByRole('alert').waitFor();
    assert.equal(await page.getByRole('alert').textContent(), '预览失败：计算线程出错');
    assert.deepEqual(sessions, []);

    await page.unroute('**/engine/request*');
    await page.clock.resume();
    await page.evaluate(() => globalThis.__tsyPage.sim.setParam('spots', 4));
    await page.locator('.render-error').waitFor({ state: 'detached', timeout: RENDER_TIMEOUT });
    await page.waitForFunction(() => !document.querySelector('.preview-frame')?.dataset.rendering?.includes('true'), null, {
      timeout: RENDER_TIMEOUT,
    });
    assert.equal(sessions.length, 1);
    assert.match(await page.locator('canvas.preview-canvas').getAttribute('data-check-code'), /^[0-9A-Z]{4}-[0-9A-Z]{4}$/);
    await page.close();
  });

  test('an info notice goes after 6 s; a warn notice stays until closed', async () => {
    const { page } = await openPage();
    // Page time moves only when the test says so: a slow machine must not age the notice.
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
    await page.evaluate(() => globalThis.__tsyPage.sim.toggleSeedLock());
    await notice(page).waitFor();
    assert.equal(await notice(page).getAttribute('role'), 'status');
    assert.equal(await notice(page).locator('.notice-text').textContent(), '已锁定当前随机样本');
    await page.clock.runFor(5_800);
    assert.equal(await notice(page).count(), 1);
    await page.clock.runFor(300);
    await notice(page).waitFor({ state: 'detached' });

    await page.evaluate(() => globalThis.__tsyPage.sim.newSeed()); // locked: the warning
    await notice(page).waitFor();
    assert.equal(await notice(page).getAttribute('data-kind'), 'warn');
    await page.clock.runFor(60_000);
    assert.equal(await notice(page).count(), 1);
    await page.getByRole('button', { name: '关闭提示' }).click();
    await notice(page).waitFor({ state: 'detached' });

    await page.evaluate(() => globalThis.__tsyPage.sim.setNotice({ kind: 'error', text: '计算线程出错' }));
    assert.equal(await page.getByRole('alert').locator('.notice-text').textContent(), '计算线程出错');
    await page.close();
  });

  test('the language button warns, and reloads in the other language only on a second click within 6 s', async () => {
    const { page } = await openPage();
    const button = page.getByRole('button', { name: 'EN' });
    await page.evaluate(() => (globalThis.__notReloaded = true));
    await button.click();
    assert.match(await notice(page).textContent(), /切换界面语言会重新载入窗口/);
    await page.clock.runFor(7_000);
    await button.click(); // 7 s later: a second warning, no reload
    assert.equal(await notice(page).getAttribute('data-kind'), 'warn');
    assert.equal(await page.evaluate(() => globalThis.__notReloaded), true);
    assert.equal(await page.evaluate(() => localStorage.getItem('tsy.uiLang')), null);

    await Promise.all([page.waitForEvent('load'), button.click()]);
    await page.getByRole('tablist').waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem('tsy.uiLang')), 'en');
    assert.equal(await page.locator('html').getAttribute('lang'), 'en');
    assert.deepEqual(await tabNames(page), ['Generate', 'Results', 'Board', 'Export', 'Verify', 'Guide']);
    assert.equal(await page.getByRole('radio', { name: 'Measured-data analysis' }).count(), 1);
    await page.waitForFunction(() => document.querySelector('canvas.preview-canvas')?.dataset.checkCode, null, {
      timeout: RENDER_TIMEOUT,
    });
    assert.match(await page.locator('figcaption').textContent(), /Calibration pattern.*Check code/);

    const back = page.getByRole('button', { name: '中文' });
    assert.equal(await back.getAttribute('title'), '切换到中文界面（窗口会重新载入）');
    await back.click();
    assert.match(await notice(page).textContent(), /^Switching the interface language reloads the window/);
    await Promise.all([page.waitForEvent('load'), back.click()]);
    await page.getByRole('tablist').waitFor();
    assert.deepEqual((await tabNames(page)).slice(0, 2), ['生成', '分析结果']);
    await page.close();
  });

  test('the project name belongs to the current track and hides on narrow windows', async () => {
    const { page } = await openPage();
    const field = page.getByRole('textbox', { name: '工程名称' });
    assert.equal(await field.inputValue(), '未命名');
    await field.fill('第一次实验');
    await page.getByRole('radio', { name: '实测分析' }).click();
    assert.equal(await field.inputValue(), '未命名');
    await page.getByRole('radio', { name: '教学模拟' }).click();
    assert.equal(await field.inputValue(), '第一次实验');
    await field.fill('x'.repeat(80));
    assert.equal((await field.inputValue()).length, 60);
    await page.setViewportSize({ width: 1100, height: 800 });
    assert.equal(await field.isVisible(), false);
    await page.close();
  });
});
