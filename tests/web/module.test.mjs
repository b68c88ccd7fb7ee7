// The WebAssembly module under Node, against the engine's stored expected
// output (tests/data/expected_output.txt), bit for bit; and its parameter
// texts against those the VST 2 library shows.
//   ORVANE_WEB_DIR=build/web ORVANE_EXPECTED_OUTPUT=tests/data/expected_output.txt \
//     node --test tests/web/module.test.mjs
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {test} from 'node:test';
import {pathToFileURL} from 'node:url';

const webDir = process.env.ORVANE_WEB_DIR;
const expectedPath = process.env.ORVANE_EXPECTED_OUTPUT;
const {compileOrvane, instantiateOrvane} =
    await import(pathToFileURL(join(webDir, 'orvane-engine.mjs')).href);
const orvane = await instantiateOrvane(
    await compileOrvane(readFileSync(join(webDir, 'orvane.wasm'))));

// The stored scenarios' bits per name: [left bits, right bits].
function readExpected(path) {
  const stored = new Map();
  let current = null;
  for (const line of readFileSync(path, 'utf8').split('\n')) {
    if (line.startsWith('# ')) {
      current = [[], []];
      stored.set(line.slice(2), current);
    } else if (current !== null && line.trim() !== '') {
      const [left, right] = line.trim().split(/\s+/).map((hex) => parseInt(hex, 16));
      current[0].push(left);
      current[1].push(right);
    }
  }
  return stored;
}

// xorshift32 noise scaled exactly to [-1, 1), as the native tests make it.
function noise(length, seed) {
  let state = seed !== 0 ? seed >>> 0 : 1;
  const signal = new Float32Array(length);
  for (let i = 0; i < length; ++i) {
    state = (state ^ (state << 13)) >>> 0;
    state = (state ^ (state >>> 17)) >>> 0;
    state = (state ^ (state << 5)) >>> 0;
    signal[i] = ((state | 0) >> 8) * 2 ** -23;
  }
  return signal;
}

const [kRate, kMin, kMax, kSwap, kPhase, kFeedback] = [0, 1, 2, 3, 4, 5];
// The stored scenarios that replace their output (the accumulating one is
// the VST 2 library's adding call, which the web engine does not have).
const kFrames = 3000;
const scenarios = [
  {name: 'defaults', settings: [], blocks: [512]},
  {
    name: 'feedback and phase, swapped',
    settings: [[kFeedback, 0.7], [kPhase, 0.5], [kSwap, 1.0]],
    blocks: [64, 1, 300],
  },
  {name: 'fast wide sweep', settings: [[kRate, 1.0], [kMin, 0.0], [kMax, 1.0]], blocks: [4096]},
  {
    name: 'near the write position',
    settings: [[kMax, 0.004], [kMin, 0.0], [kRate, 1.0], [kFeedback, 0.9]],
    blocks: [17],
  },
];

test('the module renders every stored scenario bit for bit', () => {
  const stored = readExpected(expectedPath);
  const inputs = [noise(kFrames, 1234), noise(kFrames, 5678)];
  for (const scenario of scenarios) {
    const expected = stored.get(scenario.name);
    assert.ok(expected, `stored output for "${scenario.name}"`);
    const engine = orvane.createEngine(44100);
    for (const [index, value] of scenario.settings) engine.setParameter(index, value);
    const out = [new Float32Array(kFrames), new Float32Array(kFrames)];
    for (let done = 0, b = 0; done < kFrames; ++b) {
      const count = Math.min(scenario.blocks[b % scenario.blocks.length], kFrames - done,
                             engine.bufferFrames);
      for (let c = 0; c < 2; ++c) engine.inputs[c].set(inputs[c].subarray(done, done + count));
      engine.process(count);
      for (let c = 0; c < 2; ++c) out[c].set(engine.outputs[c].subarray(0, count), done);
      done += count;
    }
    engine.destroy();
    for (let c = 0; c < 2; ++c) {
      const bits = new Uint32Array(out[c].buffer);
      for (let i = 0; i < kFrames; ++i) {
        if (bits[i] !== expected[c][i]) {
          assert.fail(`${scenario.name}: channel ${c}, frame ${i}: ` +
                      `${bits[i].toString(16)} where ${expected[c][i].toString(16)} is stored`);
        }
      }
    }
  }
});

test('the module shows and reads values as the parameter description does', () => {
  const shown = orvane.parameters.map((p) => [p.title, p.unit, orvane.valueText(p.index, p.defaultValue)]);
  assert.deepEqual(shown, [
    ['Rate', 'Hz', '0.159999 Hz'], ['Min', 'Hz', '5080.645 Hz'], ['Max', 'Hz', '769.3649 Hz'],
    ['Swap chan', '', 'L   R'], ['L/R Phase', 'degrees', '0.000000 degrees'],
    ['Feedback', '%', '0.000000 %'],
  ]);
  assert.equal(orvane.valueText(kSwap, 0.75), 'R   L');
  assert.equal(orvane.valueText(kRate, NaN), null);
  // The typed texts of the description's own test: the WebAssembly build
  // reads numbers with strtod where the native builds use from_chars.
  const typed = [
    [kRate, '2', 0.5], [kRate, ' 1 Hz ', 0.25], [kRate, '+4.0hz', 1.0], [kRate, '40 Hz', 1.0],
    [kMin, '44100 Hz', 0.0], [kMax, '341.8604', 0.5], [kSwap, 'R   L', 1.0], [kSwap, 'l r', 0.0],
    [kSwap, '0.7', 0.7], [kPhase, '90 degrees', 0.5], [kPhase, '-30', 0.0],
    [kFeedback, '50 %', 0.5], [kFeedback, '12.5%', 0.125],
    // Edges where strtod and from_chars differ unless kept in step.
    [kRate, '+-1', 0], [kRate, '.5', 0.125], [kRate, '5.', 1], [kRate, '-.5e1', 0],
    [kRate, '1e-310', 2.5e-311],
  ];
  for (const [index, text, value] of typed) {
    const read = orvane.parseValueText(index, text);
    assert.ok(read !== null && Math.abs(read - value) <= 1e-6 * Math.abs(value) + 1e-9,
              `"${text}" read as ${read}`);
  }
  for (const junk of ['', '  ', 'abc', '1.5 kHz', '0.5 Hz Hz', 'nan', 'inf', '1e999', '0x', '--1',
                      '+ 1', '1e-999', '0x1p3', '-0x1', 'x'.repeat(100), 'é']) {
    assert.equal(orvane.parseValueText(kRate, junk), null, `"${junk}"`);
  }
  assert.equal(orvane.parseValueText(kMax, '0 Hz'), null);
  assert.equal(orvane.parseValueText(kSwap, '0.5 L'), null);
});

// The AudioWorklet processor, in a stand-in for the worklet scope: the
// engine it runs is the module's, so what it adds is the splitting of
// quanta at per-sample parameter changes and the channel handling.
async function loadProcessor() {
  let registered = null;
  globalThis.AudioWorkletProcessor = class {
    constructor() {
      this.port = {onmessage: null};
    }
  };
  globalThis.registerProcessor = (name, processor) => {
    registered = processor;
  };
  globalThis.sampleRate = 48000;
  await import(pathToFileURL(join(webDir, 'orvane-processor.mjs')).href);
  return registered;
}

test('the processor runs quanta as the engine does, with per-sample values on their own sample', async () => {
  const Processor = await loadProcessor();
  const wasm = await compileOrvane(readFileSync(join(webDir, 'orvane.wasm')));
  const symbols = Processor.parameterDescriptors.map((d) => d.name);
  assert.deepEqual(symbols, ['rate', 'min', 'max', 'swap', 'phase', 'feedback']);
  const kQuantum = 128;
  const kQuanta = 24;
  const input = [noise(kQuantum * kQuanta, 11), noise(kQuantum * kQuanta, 12)];
  // Feedback steps to 0.6 at frame 1000 (inside quantum 7) and back to 0 at
  // frame 2000; Swap turns on at frame 1500; Max falls below Min at 2500,
  // taking Min down with it.
  const valueAt = (symbol, frame) => {
    const start = Processor.parameterDescriptors.find((d) => d.name === symbol).defaultValue;
    if (symbol === 'feedback') return frame >= 1000 && frame < 2000 ? 0.6 : 0;
    if (symbol === 'swap') return frame >= 1500 ? 1 : 0;
    if (symbol === 'max') return frame >= 2500 ? 0.01 : start;
    return start;
  };
  for (const channels of [2, 1, 0]) {
    const processor = new Processor({processorOptions: {module: wasm}});
    const output = [new Float32Array(kQuantum * kQuanta), new Float32Array(kQuantum * kQuanta)];
    for (let q = 0; q < kQuanta; ++q) {
      const span = [q * kQuantum, (q + 1) * kQuantum];
      const quantumInput = input.slice(0, channels).map((c) => c.slice(...span));
      const quantumOutput = [new Float32Array(kQuantum), new Float32Array(kQuantum)];
      const values = {};
      for (const symbol of symbols) {
        const perSample = Float32Array.from({length: kQuantum}, (_, i) => valueAt(symbol, span[0] + i));
        // Constant over the quantum: one value, as browsers hand it.
        values[symbol] = perSample.every((v) => v === perSample[0]) ? perSample.subarray(0, 1) : perSample;
      }
      assert.equal(processor.process([quantumInput], [quantumOutput], values), true);
      output[0].set(quantumOutput[0], span[0]);
      output[1].set(quantumOutput[1], span[0]);
    }
    // The same through an engine directly, the values set at their frames.
    const engine = orvane.createEngine(48000);
    const expected = [new Float32Array(output[0].length), new Float32Array(output[0].length)];
    const changes = [0, 1000, 1500, 2000, 2500, output[0].length];
    for (let k = 0; k + 1 < changes.length; ++k) {
      symbols.forEach((symbol, index) => engine.setParameter(index, valueAt(symbol, changes[k])));
      for (let at = changes[k]; at < changes[k + 1];) {
        const count = Math.min(changes[k + 1] - at, engine.bufferFrames);
        const left = channels > 0 ? input[0] : new Float32Array(output[0].length);
        const right = channels > 1 ? input[1] : left;
        engine.inputs[0].set(left.subarray(at, at + count));
        engine.inputs[1].set(right.subarray(at, at + count));
        engine.process(count);
        expected[0].set(engine.outputs[0].subarray(0, count), at);
        expected[1].set(engine.outputs[1].subarray(0, count), at);
        at += count;
      }
    }
    engine.destroy();
    for (let c = 0; c < 2; ++c) {
      assert.deepEqual(new Uint32Array(output[c].buffer), new Uint32Array(expected[c].buffer),
                       `${channels} input channels, output ${c}`);
    }
  }
});
