// Runs the same core computations through the native build (core_vectors) and the
// WebAssembly build (tessaly-core.mjs) and requires identical results, bit for bit.
// Usage: node parity.mjs <core_vectors executable> <tessaly-core.mjs>
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';

const [vectorsExe, coreModule] = process.argv.slice(2);
const { default: createCore } = await import(pathToFileURL(coreModule).href);
const core = await createCore({ wasmBinary: readFileSync(coreModule.replace(/\.mjs$/, '.wasm')) });

const view = new DataView(new ArrayBuffer(8));
const hex = (x) => {
  view.setFloat64(0, x);
  return view.getBigUint64(0).toString(16).padStart(16, '0');
};
const num = (h) => {
  view.setBigUint64(0, BigInt('0x' + h));
  return view.getFloat64(0);
};

// A fixed xorshift source of inputs, so every run checks the same values.
let s = 0x9e3779b97f4a7c15n;
const nextBits = () => {
  s ^= (s << 13n) & 0xffffffffffffffffn;
  s ^= s >> 7n;
  s ^= (s << 17n) & 0xffffffffffffffffn;
  return s;
};
const randomDouble = () => {
  view.setBigUint64(0, nextBits());
  return view.getFloat64(0);
};
const randomIn = (lo, hi) => lo + (hi - lo) * (Number(nextBits() >> 11n) / 2 ** 53);

const special = [0, -0, 1, -1, 0.5, 1e-310, 5e-324, Math.PI, 1e300, -1e300, Infinity, -Infinity, NaN, 709.78, -745.1, 0.125, 2.675];
const cases = [];
const add = (op, args, local) => cases.push({ op, args, local });

for (let i = 0; i < 3000; i++) {
  const wide = i % 3 === 0 ? randomDouble() : randomIn(-800, 800);
  const x = Number.isNaN(wide) ? 1 : wide;
  const p = randomIn(0, 1);
  const pos = Math.abs(randomIn(-50, 200));
  for (const [name, arg] of [['log', Math.abs(x)], ['exp', randomIn(-750, 750)], ['sin', x], ['cos', x], ['normalQuantile', p],
    ['normalQuantile', p * 1e-12], ['logGamma', pos], ['numberText', x], ['roundHalfUp', x]]) {
    add(name, [hex(arg)], () => (name === 'numberText' ? core.numberText(arg) : name === 'roundHalfUp' ? hex(core.roundHalfUp(arg)) : hex(core.dmath[name](arg))));
  }
  const y = randomIn(-5, 5);
  add('pow', [hex(pos), hex(y)], () => hex(core.dmath.pow(pos, y)));
  const digits = i % 12;
  add('fixedText', [hex(x), digits], () => core.fixedText(x, digits));
}
for (const x of special) {
  for (const name of ['log', 'exp', 'sin', 'cos', 'normalQuantile', 'logGamma']) add(name, [hex(x)], () => hex(core.dmath[name](x)));
  add('numberText', [hex(x)], () => core.numberText(x));
  add('fixedText', [hex(x), 2], () => core.fixedText(x, 2));
}

const texts = ['', 'abc', '模拟数据，非实验结果 · SIMULATED', 'x'.repeat(1000), 'a\u0000b\n😀'];
for (const t of texts) {
  add('sha256Hex', [t], () => core.sha256Hex(t));
  add('codeFromText', [t], () => core.codeFromText(t));
  add('normalizeSeedCode', [`  ${t.slice(0, 3)}-2026-7f3a `], () => core.normalizeSeedCode(`  ${t.slice(0, 3)}-2026-7f3a `));
}
add('checkCode', ['foundation', '0.1.0', 'FD-2026-0001', 'a'.repeat(64), 'b'.repeat(64)],
  () => core.checkCode('foundation', '0.1.0', 'FD-2026-0001', 'a'.repeat(64), 'b'.repeat(64)));
const records = [{ b: 1, a: [1, 2.5, 'x'], c: { z: null, y: true } }, { 'é': 1e21, e: 1e-7, n: -0, list: [0.1, 0.2, 0.30000000000000004] }];
for (const r of records) add('canonicalText', [JSON.stringify(r)], () => core.canonicalText(r));

const streams = [
  ['FD-2026-0001', 'foundation', '0.1.0', ['spot', 3]],
  ['QP-2026-7F3A', 'qpcr', '0.2.0', ['well', 0.5, 'noise']],
  ['WB-2026-00A7', 'wb', '0.1.0-raw', ['lane']],
];
for (const [seed, module, version, names] of streams) {
  const draws = [['nextU64'], ['u32'], ['uniform'], ['quantile'], ['range', hex(-3), hex(8)], ['int', hex(17)],
    ['normal', hex(2), hex(0.5)], ['logNormal', hex(0.1), hex(0.3)], ['exponential', hex(2)], ['gamma', hex(0.4), hex(2)],
    ['gamma', hex(3.5), hex(1)], ['poisson', hex(4.2)], ['poisson', hex(9.99)], ['poisson', hex(10)], ['poisson', hex(1234.5)],
    ['fillNormal', 500, hex(0), hex(1)], ['fillUniform', 100], ['shuffle', 30]];
  add('draws', [{ seed, module, version, names, draws }], () => {
    const g = core.stream(seed, module, version, ...names);
    const out = [];
    for (const d of draws) {
      const op = d[0];
      if (op === 'nextU64') out.push(g.nextU64().join(':'));
      else if (op === 'u32') out.push(String(g.u32()));
      else if (op === 'fillNormal') for (const v of g.fillNormal(new Float64Array(d[1]), num(d[2]), num(d[3]))) out.push(hex(v));
      else if (op === 'fillUniform') for (const v of g.fillUniform(new Float64Array(d[1]))) out.push(hex(v));
      else if (op === 'shuffle') out.push(g.shuffle([...Array(d[1]).keys()]));
      else out.push(hex(g[op](...d.slice(1).map(num))));
    }
    g.dispose();
    return out;
  });
}

const run = spawnSync(vectorsExe, [], { input: JSON.stringify({ cases: cases.map(({ op, args }) => ({ op, args })) }), maxBuffer: 1 << 28 });
if (run.status !== 0) {
  console.error('core_vectors failed:', run.stderr.toString());
  process.exit(1);
}
const native = JSON.parse(run.stdout.toString()).results;
let failures = 0;
cases.forEach((c, i) => {
  const wasm = c.local();
  if (JSON.stringify(wasm) !== JSON.stringify(native[i])) {
    if (failures++ < 20) console.error(`differs: ${c.op}(${JSON.stringify(c.args).slice(0, 200)}) native=${JSON.stringify(native[i]).slice(0, 200)} wasm=${JSON.stringify(wasm).slice(0, 200)}`);
  }
});
console.log(`${cases.length} cases, ${failures} differences`);
process.exit(failures === 0 ? 0 : 1);
