// Where the time of one slider change goes, stage by stage, in headless chromium against
// `tessaly serve`: the store's update, the page's commit, the request's encoding, the HTTP
// exchange, the decoding, the pixels on the canvas and the painted frame. The page is wrapped
// from outside (fetch, the store, the engine client, the canvas), so it measures the page as
// shipped. Not part of the tests.
// Run: node bench/preview-stages.mjs   (TESSALY_EXE picks another executable; CHANGES=n)
import { CASES, withWorkbench } from './lib/previewPage.mjs';

const CHANGES = Number(process.env.CHANGES ?? 30);
// Installed in the page: every stage notes its time relative to the change's start.
function instrument() {
  const { sim, client } = globalThis.__tsyPage;
  const marks = [];
  performance.setResourceTimingBufferSize(100000);
  const note = (what, extra) => marks.push({ what, at: performance.now(), ...extra });
  globalThis.__stageMarks = marks;
  const wrap = (target, name, before, after) => {
    const original = target[name].bind(target);
    target[name] = (...args) => {
      before?.(args);
      const value = original(...args);
      after?.(value, args);
      return value;
    };
  };
  wrap(sim, 'setParamsPatch', () => note('store.start'), () => note('store.end'));
  wrap(sim, 'setResult', () => note('result.start'), () => note('result.end'));
  wrap(sim, 'setRendering', ([on]) => note(on ? 'rendering.on' : 'rendering.off'));
  wrap(client, 'render', ([, scale]) => note('render.call', { scale }), (promise) => {
    promise.then((r) => note('render.resolved', { engine: r?.timings?.total, superseded: r === null }));
  });
  const fetchOriginal = globalThis.fetch.bind(globalThis);
  globalThis.fetch = (input, init) => {
    const engine = String(input).startsWith('/engine/request');
    if (engine) note('fetch.start', { bytes: init?.body?.byteLength });
    const answer = fetchOriginal(input, init);
    if (!engine) return answer;
    return answer.then((response) => {
      note('fetch.headers');
      const arrayBuffer = response.arrayBuffer.bind(response);
      response.arrayBuffer = () =>
        arrayBuffer().then((b) => {
          note('fetch.body', { bytes: b.byteLength });
          const timing = performance.getEntriesByName(new URL(String(input), location.href).href).at(-1);
          if (timing) {
            marks.push({ what: 'net.requestStart', at: timing.requestStart }, { what: 'net.responseStart', at: timing.responseStart }, { what: 'net.responseEnd', at: timing.responseEnd });
          }
          return b;
        });
      return response;
    });
  };
  const proto = CanvasRenderingContext2D.prototype;
  for (const name of ['putImageData', 'drawImage']) {
    const original = proto[name];
    proto[name] = function (...args) {
      note(name + '.start');
      original.apply(this, args);
      note(name + '.end');
    };
  }
}

await withWorkbench(async (page, showModule) => {
  await page.evaluate(instrument);
  for (const c of CASES) {
    await showModule(c.module);
    const rows = [];
    for (let i = 0; i < CHANGES + 3; i++) {
      const sample = await page.evaluate(
        ({ path, value }) =>
          new Promise((resolve) => {
            const { sim } = globalThis.__tsyPage;
            const marks = globalThis.__stageMarks;
            marks.length = 0;
            const canvas = document.querySelector('canvas.preview-canvas');
            const t0 = globalThis.__tsyMoveSlider(path, value);
            const handlerDone = performance.now();
            queueMicrotask(() => marks.push({ what: 'microtask', at: performance.now() }));
            const spec = sim.snapshot.spec;
            const code = sim.snapshot.result?.checkCode;
            let first = null;
            const frames = [];
            const poll = (ts) => {
              frames.push(ts);
              const s = sim.snapshot;
              const shown = s.spec === spec && s.result && s.result.checkCode !== code && canvas.dataset.checkCode === s.result.checkCode;
              if (shown && first === null) first = performance.now() - t0;
              if (!shown || s.rendering) return requestAnimationFrame(poll);
              requestAnimationFrame(() =>
                resolve({
                  first,
                  final: performance.now() - t0,
                  handler: handlerDone - t0,
                  marks: marks.map((m) => ({ ...m, at: m.at - t0 })),
                  frames: frames.map((f) => f - t0),
                }),
              );
            };
            requestAnimationFrame(poll);
          }),
        { path: c.path, value: c.values(i) },
      );
      if (i >= 3) rows.push(sample);
    }
    report(c.module, rows);
  }
});

function median(xs) {
  const s = xs.filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  if (s.length === 0) return NaN;
  return (s[(s.length - 1) >> 1] + s[s.length >> 1]) / 2;
}

// Per stage, the median over the changes of the time from the change's start (the first
// occurrence of each mark) and a few durations between marks.
function report(module, rows) {
  const at = (row, what, nth = 0) => row.marks.filter((m) => m.what === what)[nth]?.at;
  const names = [...new Set(rows.flatMap((r) => r.marks.map((m) => m.what)))];
  console.log(`\n${module}: ${rows.length} changes; first ${median(rows.map((r) => r.first)).toFixed(1)} ms, final ${median(rows.map((r) => r.final)).toFixed(1)} ms, input handler ${median(rows.map((r) => r.handler)).toFixed(1)} ms`);
  for (const what of names) {
    const counts = rows.map((r) => r.marks.filter((m) => m.what === what).length);
    console.log(`  ${what.padEnd(18)} at ${median(rows.map((r) => at(r, what))).toFixed(1).padStart(6)} ms  (×${median(counts)})`);
  }
  const span = (label, a, b, an = 0, bn = 0) =>
    console.log(`  ${label.padEnd(34)} ${median(rows.map((r) => at(r, b, bn) - at(r, a, an))).toFixed(1).padStart(6)} ms`);
  console.log('  --');
  span('store (normalise + listeners)', 'store.start', 'store.end');
  span('render call → fetch start (encode)', 'render.call', 'fetch.start');
  span('fetch start → headers', 'fetch.start', 'fetch.headers');
  span('headers → body', 'fetch.headers', 'fetch.body');
  span('body → render resolved (decode)', 'fetch.body', 'render.resolved');
  span('resolved → setResult', 'render.resolved', 'result.start');
  span('setResult', 'result.start', 'result.end');
  span('result.end → putImageData', 'result.end', 'putImageData.start');
  span('putImageData', 'putImageData.start', 'putImageData.end');
  console.log(`  request bytes ${median(rows.map((r) => r.marks.find((m) => m.what === 'fetch.start')?.bytes))}, answer bytes ${median(rows.map((r) => r.marks.find((m) => m.what === 'fetch.body')?.bytes))}`);
  console.log(`  engine total median ${median(rows.map((r) => r.marks.find((m) => m.what === 'render.resolved')?.engine)).toFixed(1)} ms; renders per change ${median(rows.map((r) => r.marks.filter((m) => m.what === 'render.call').length))}`);
  console.log(`  frames (first 5 changes): ${rows.slice(0, 5).map((r) => r.frames.map((f) => f.toFixed(0)).join(',')).join(' | ')}`);
}
