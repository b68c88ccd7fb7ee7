// The WebAssembly module's speed under Node (V8, the engine of Chromium's
// AudioWorklet): processor nanoseconds per stereo frame with the start values on
// xorshift noise, 4096 frames per iteration in blocks of 128 (the browser's
// render quantum) and 512, each block copied into and out of the module's
// buffers by the call the AudioWorklet processor makes (OrvaneEngine.run). The workload of orvane_bench's
// VariantScalar case; bench/web_vs_native.sh runs both.
//   node bench/web_speed.mjs build/web
import {readFileSync} from 'node:fs';
import {join, resolve} from 'node:path';
import {pathToFileURL} from 'node:url';

const webDir = resolve(process.argv[2] || 'build/web');
const {compileOrvane, instantiateOrvane} =
    await import(pathToFileURL(join(webDir, 'orvane-engine.mjs')).href);
const orvane = await instantiateOrvane(await compileOrvane(readFileSync(join(webDir, 'orvane.wasm'))));

const kFramesPerIteration = 4096;
const kWarmUpFrames = 65536;
const kRepetitions = 5;
const kSecondsPerRepetition = 0.5;

// xorshift32 noise scaled exactly to [-1, 1), as the benchmarks make it.
function noise(length, seed) {
  let state = seed >>> 0;
  const signal = new Float32Array(length);
  for (let i = 0; i < length; ++i) {
    state = (state ^ (state << 13)) >>> 0;
    state = (state ^ (state >>> 17)) >>> 0;
    state = (state ^ (state << 5)) >>> 0;
    signal[i] = ((state | 0) >> 8) * 2 ** -23;
  }
  return signal;
}

function cpuNanoseconds() {
  const {user, system} = process.cpuUsage();
  return (user + system) * 1000;
}

function measure(block) {
  const engine = orvane.createEngine(44100);
  // The iteration's frames as the browser hands them: arrays of one block.
  const blocks = kFramesPerIteration / block;
  const left = noise(kFramesPerIteration, 1);
  const right = noise(kFramesPerIteration, 2);
  const inputs = [];
  const outputs = [];
  for (let b = 0; b < blocks; ++b) {
    inputs.push([left.slice(b * block, (b + 1) * block), right.slice(b * block, (b + 1) * block)]);
    outputs.push([new Float32Array(block), new Float32Array(block)]);
  }
  const iteration = () => {
    for (let b = 0; b < blocks; ++b) engine.run(inputs[b], outputs[b], 0, block);
  };
  for (let frames = 0; frames < kWarmUpFrames; frames += kFramesPerIteration) iteration();
  const results = [];
  for (let r = 0; r < kRepetitions; ++r) {
    // Processor time, as Google Benchmark counts it: a busy machine slows
    // the wall clock, not the work.
    let iterations = 0;
    const start = cpuNanoseconds();
    let elapsed = 0;
    while (elapsed < kSecondsPerRepetition * 1e9) {
      iteration();
      ++iterations;
      elapsed = cpuNanoseconds() - start;
    }
    results.push(elapsed / (iterations * kFramesPerIteration));
  }
  engine.destroy();
  results.sort((a, b) => a - b);
  return results[Math.floor(results.length / 2)];
}

for (const block of [128, 512]) {
  console.log(`wasm ${block} ${measure(block).toFixed(3)}`);
}
