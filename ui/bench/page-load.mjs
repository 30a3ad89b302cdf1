// Page load to the first framed preview in chromium, against `tessaly serve`.
// Usage: node bench/page-load.mjs [loads]   (build/tessaly must hold the current page)
// Each load is a fresh page in the same browser, so the engine starts anew each time; the time
// is taken inside the page, from navigation start to the preview canvas receiving its check code.
import { launchBrowser, startServe } from '../e2e/harness.mjs';

const loads = Number(process.argv[2] ?? 15);
const serve = await startServe();
const browser = await launchBrowser();

async function oneLoad() {
  const page = await browser.context.newPage();
  await page.addInitScript(() => {
    const seen = () => document.querySelector('canvas.preview-canvas')?.dataset.checkCode;
    new MutationObserver((_, observer) => {
      if (!seen()) return;
      globalThis.__firstPreviewMs = performance.now();
      observer.disconnect();
    }).observe(document, { subtree: true, attributes: true, childList: true, attributeFilter: ['data-check-code'] });
  });
  await page.goto(serve.address);
  await page.waitForFunction(() => globalThis.__firstPreviewMs !== undefined, null, { timeout: 60_000 });
  const ms = await page.evaluate(() => globalThis.__firstPreviewMs);
  await page.close();
  return ms;
}

try {
  await oneLoad(); // warms the browser's code cache like a returning user
  const times = [];
  for (let i = 0; i < loads; i++) times.push(await oneLoad());
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  console.log(`page load to first framed preview: median ${median.toFixed(1)} ms over ${loads} loads ` +
    `(min ${times[0].toFixed(1)}, max ${times.at(-1).toFixed(1)}); target 1000 ms`);
} finally {
  await browser.close();
  serve.stop();
}
