// The lane quantification in chromium against `tessaly serve`: a blot image chosen on the import
// page becomes the lane view with its figure, a changed lane count renders again and is logged,
// a dragged region is one patch, the export arrives as downloads with a manifest, and a PNG that
// says it is a simulated export is refused.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { useWorkbench } from './harness.mjs';

const RENDER_TIMEOUT = 60_000;
const CHECK_CODE = /^[0-9A-Z]{4}-[0-9A-Z]{4}$/;
const SEED = 'ST-2026-0001';
const bench = useWorkbench();
let folder;
let blot;
let simulated;

// Dark bands of falling strength on a light, slightly noisy background; and a PNG carrying
// the marks of a simulated export.
const MAKE_IMAGES = `
import random, sys
from PIL import Image, PngImagePlugin
random.seed(7)
w, h = 360, 180
img = Image.new('L', (w, h))
px = img.load()
for y in range(h):
    for x in range(w):
        v = 225 + random.randint(-3, 3)
        lane = (x - 20) // 53
        if 0 <= lane < 6 and 20 + lane * 53 + 8 <= x < 20 + lane * 53 + 45 and 80 <= y < 96:
            v -= 150 - 20 * lane
        px[x, y] = v
img.save(sys.argv[1])
info = PngImagePlugin.PngInfo()
info.add_text('tsy:data_origin', 'simulated')
info.add_text('tsy:seed', sys.argv[3])
img.save(sys.argv[2], pnginfo=info)
`;

before(() => {
  folder = mkdtempSync(path.join(tmpdir(), 'tessaly-lanes-'));
  blot = path.join(folder, 'blot.png');
  simulated = path.join(folder, 'sim-export.png');
  execFileSync('/usr/bin/python3', ['-c', MAKE_IMAGES, blot, simulated, SEED]);
});
after(() => {
  rmSync(folder, { recursive: true, force: true });
});

const lanes = (page) => page.evaluate(() => globalThis.__tsyPage.lanes.snapshot);

/** Waits until the figure shows the answer to the current settings (a patch sets busy at once). */
async function settled(page) {
  await page.waitForFunction(
    () => {
      const s = globalThis.__tsyPage.lanes.snapshot;
      return !s.busy && (s.error !== null || s.result !== null);
    },
    null,
    { timeout: RENDER_TIMEOUT },
  );
  const { error } = await lanes(page);
  assert.equal(error, null);
}

async function chooseImage(page, file) {
  const chooser = page.waitForEvent('filechooser');
  await page.getByRole('button', { name: '选择图片' }).click();
  await (await chooser).setFiles(file);
}

describe('lane quantification', { timeout: 240_000 }, () => {
  test('a blot image is quantified, changed, dragged and exported', async () => {
    const { page, errors } = await bench.openPage();
    await page.getByRole('radio', { name: '实测分析' }).click();
    await chooseImage(page, blot);

    // the lane view, its only tab and the figure with its check code
    const figure = page.getByRole('img', { name: '泳道定量' });
    await figure.waitFor({ timeout: RENDER_TIMEOUT });
    await settled(page);
    assert.deepEqual(await page.getByRole('tab').allTextContents(), ['条带定量']);
    const first = await figure.getAttribute('data-check-code');
    assert.match(first, CHECK_CODE);
    let state = await lanes(page);
    assert.equal(state.image.name, 'blot.png');
    assert.equal(state.result.dark, true);
    assert.match(state.spec.log[0].text, /^导入图片「blot\.png」（360 × 180），SHA-256 [0-9a-f]{64}$/);
    assert.equal(await page.locator('[data-table="bands"] tbody tr').count(), state.spec.rois.length * state.spec.lanes);
    assert.equal(await page.locator('[data-table="bands"] .badge').textContent(), '实测数据');

    // the lane count: a new figure, one log entry however far the slider went
    const slider = page.getByRole('slider', { name: '泳道数' });
    await slider.focus();
    await slider.press('ArrowRight');
    await slider.press('ArrowRight');
    await settled(page);
    assert.equal((await lanes(page)).result.spec.lanes, 8);
    const second = await figure.getAttribute('data-check-code');
    assert.notEqual(second, first);
    state = await lanes(page);
    assert.deepEqual(
      state.spec.log.slice(1).map((e) => e.text),
      ['泳道数：8'],
    );
    assert.equal(await page.locator('[data-table="bands"] tbody tr').count(), 8 * state.spec.rois.length);

    // a region dragged down on the figure is one patch with the region's text
    assert.ok(state.result.imageBox, 'the render answer places the image');
    const top = state.spec.rois[0].y;
    const body = page.getByRole('button', { name: '移动区域 1' });
    const box = await body.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 + 6, { steps: 3 });
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 + 12, { steps: 3 });
    await page.mouse.up();
    await settled(page);
    state = await lanes(page);
    assert.equal(state.spec.log.length, 3);
    assert.match(state.spec.log[2].text, /^区域 1：\{"name":".*","x":[\d.]+,"y":[\d.]+,"w":[\d.]+,"h":[\d.]+\}$/);
    assert.ok(state.spec.rois[0].y > top);
    assert.equal(state.result.spec.rois[0].y, state.spec.rois[0].y);
    const exported = await figure.getAttribute('data-check-code');

    // the export: four downloads, the written line, the record and the manifest
    const saved = [];
    page.on('download', async (download) => {
      const target = path.join(folder, download.suggestedFilename());
      await download.saveAs(target);
      saved.push(target);
    });
    await page.locator('.lane-settings .export-run').click();
    const written = page.locator('.lane-settings .written');
    await written.waitFor({ timeout: RENDER_TIMEOUT });
    assert.equal(await written.textContent(), '已写出 4 个文件到 浏览器下载文件夹');
    for (let i = 0; i < 100 && saved.length < 4; i++) await new Promise((r) => setTimeout(r, 100));
    const names = saved.map((f) => path.basename(f)).sort();
    assert.deepEqual(
      names,
      ['.manifest.json', '.png', '.svg', '.xlsx'].map((ext) => `blot_${exported}${ext}`).sort(),
    );
    const manifest = JSON.parse(readFileSync(saved.find((f) => f.endsWith('.manifest.json')), 'utf8'));
    assert.equal(manifest.dataOrigin, 'measured');
    assert.equal(manifest.analysis, 'lane-profile');
    assert.equal(manifest.checkCode, exported);
    assert.equal(manifest.source.sha256, state.image.sha256);
    assert.equal(manifest.settings.lanes, 8);
    const records = await page.evaluate(() => JSON.parse(localStorage.getItem('tsy.hash-queue')));
    assert.deepEqual(
      records.map((r) => [r.origin, r.checkCode, r.files.length]),
      [['measured', exported, 4]],
    );

    // saving a project while an image is held only warns
    await page.getByRole('button', { name: '保存工程' }).click();
    assert.equal(
      await page.locator('.notice .notice-text').textContent(),
      '图片定量不存工程文件：导出的清单里已经记下原图哈希和全部设置',
    );

    // closing goes back to the import page
    await page.locator('.lane-settings [data-section="source"]').getByRole('button', { name: '关闭' }).click();
    assert.equal(await page.getByRole('heading', { name: '实测分析' }).count(), 1);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a PNG marked as a simulated export is refused', async () => {
    const { page, errors } = await bench.openPage();
    await page.getByRole('radio', { name: '实测分析' }).click();
    await chooseImage(page, simulated);
    await page.getByRole('heading', { name: '这张图不能当作实测图' }).waitFor({ timeout: RENDER_TIMEOUT });
    assert.match(await page.locator('.refused p').textContent(), new RegExp(`data_origin=simulated，种子 ${SEED}`));
    const state = await lanes(page);
    assert.equal(state.result, null);
    assert.deepEqual(await page.getByRole('tab').allTextContents(), ['条带定量']);
    await page.getByRole('button', { name: '换一个文件' }).click();
    assert.equal(await page.getByRole('heading', { name: '实测分析' }).count(), 1);
    assert.equal((await lanes(page)).image, null);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
