// Time from a slider change to the new preview on screen (the first painted frame that shows
// it), in headless chromium against `tessaly serve`: median over 50 changes each for
// foundation and stats. Not part of the tests.
// Run: node bench/preview.mjs   (TESSALY_EXE picks another executable)
import { CASES, withWorkbench } from './lib/previewPage.mjs';

const CHANGES = 50;

await withWorkbench(async (page, showModule) => {
  for (const c of CASES) {
    await showModule(c.module);
    const times = [];
    const firsts = [];
    const engine = [];
    for (let i = 0; i < CHANGES + 3; i++) {
      const sample = await page.evaluate(
        ({ path, value }) =>
          new Promise((resolve) => {
            const { sim } = globalThis.__tsyPage;
            const canvas = document.querySelector('canvas.preview-canvas');
            const t0 = globalThis.__tsyMoveSlider(path, value);
            const spec = sim.snapshot.spec;
            const code = sim.snapshot.result?.checkCode;
            // on screen: the canvas carries the new answer in a frame that has been painted (a
            // task posted from the frame's animation callback runs after its paint); "first" is
            // the first such image (a half-scale one for slow figures), "final" the one no render follows
            let first = null;
            const afterPaint = (then) => {
              const channel = new MessageChannel();
              channel.port1.onmessage = () => then(performance.now() - t0);
              channel.port2.postMessage(0);
            };
            const poll = () => {
              const s = sim.snapshot;
              const shown = s.spec === spec && s.result && s.result.checkCode !== code && canvas.dataset.checkCode === s.result.checkCode;
              const final = shown && !s.rendering;
              if (shown && first === null) {
                first = -1;
                afterPaint((ms) => (first = ms));
              }
              if (!final) return requestAnimationFrame(poll);
              afterPaint((ms) => resolve({ first: first === -1 ? ms : first, ms, engine: s.result.timings.total }));
            };
            requestAnimationFrame(poll);
          }),
        { path: c.path, value: c.values(i) },
      );
      if (i < 3) continue; // warm-up
      times.push(sample.ms);
      firsts.push(sample.first);
      engine.push(sample.engine);
    }
    const median = (xs) => {
      const s = [...xs].sort((a, b) => a - b);
      return (s[(s.length - 1) >> 1] + s[s.length >> 1]) / 2;
    };
    const p90 = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length * 0.9)];
    console.log(
      `${c.module}: slider → first new image median ${median(firsts).toFixed(1)} ms (p90 ${p90(firsts).toFixed(1)} ms); ` +
        `→ final image median ${median(times).toFixed(1)} ms (p90 ${p90(times).toFixed(1)} ms) over ${times.length} changes; ` +
        `engine render median ${median(engine).toFixed(1)} ms`,
    );
  }
});
