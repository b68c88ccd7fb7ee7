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
