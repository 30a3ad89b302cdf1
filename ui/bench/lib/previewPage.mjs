// What the preview benchmarks share: the sliders they move, and a workbench page in headless
// chromium against `tessaly serve` that shows a module's first preview.
import { launchBrowser, startServe } from '../../e2e/harness.mjs';

export const CASES = [
  { module: 'foundation', path: 'spotSize', values: (i) => 2 + (i % 40) * 0.2 },
  { module: 'stats', path: 'groups.0.mean', values: (i) => 0.6 + (i % 40) * 0.04 },
];

const settled = (module) => {
  const s = globalThis.__tsyPage?.sim.snapshot;
  return Boolean(s && s.result && !s.rendering && (module === null || s.spec.moduleId === module));
};

/** Runs work(page, showModule) on a fresh workbench page, then closes the browser and the host. */
export async function withWorkbench(work) {
  const serve = await startServe();
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    await page.addInitScript(() => {
      globalThis.__TSY_E2E__ = true;
      // Moves a form's slider as a hand would (the input event the form listens to); answers
      // the time just before the change.
      globalThis.__tsyMoveSlider = (path, value) => {
        const slider = document.querySelector(`[data-path="${path}"] input[type="range"]`);
        const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
        const t0 = performance.now();
        setter.call(slider, String(value));
        slider.dispatchEvent(new Event('input', { bubbles: true }));
        return t0;
      };
    });
    await page.goto(serve.address);
    await page.waitForFunction(settled, null, { timeout: 60_000 });
    const showModule = async (module) => {
      await page.getByRole('combobox', { name: '模块' }).selectOption(module);
      await page.waitForFunction(settled, module, { timeout: 60_000 });
    };
    await work(page, showModule);
  } finally {
    await browser.close();
    serve.stop();
  }
}
