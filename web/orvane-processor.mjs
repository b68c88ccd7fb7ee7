// The AudioWorklet processor 'orvane-flanger': one engine per node, run on
// the browser's render quanta at the context's sample rate.
//
// The six parameters are a-rate AudioParams named by their symbols (rate,
// min, max, swap, phase, feedback), in [0, 1] as the VST 2 library stores
// them. A quantum whose values are all constant runs in one engine call;
// where the browser hands per-sample values (automation), the quantum is
// split at every sample where a value changes, so a change takes effect on
// its own sample. One input (mono feeds both engine inputs, none is silence),
// one stereo output.
//
// The node takes the compiled module as processorOptions.module; the first
// node of a context instantiates it once for the whole worklet scope, and
// each node makes its engine there when it is constructed. process()
// allocates nothing: the engine's buffers are views made at construction
// (and two output views at the first quantum), and the copies are set()
// calls or plain loops.
import {instantiateOrvaneSync} from './orvane-engine.mjs';
import {parameters} from './orvane-parameters.mjs';

let orvane = null;  // this worklet scope's instance of the module

class OrvaneProcessor extends AudioWorkletProcessor {
  static get parameterDescriptors() {
    return parameters.map((parameter) => ({
      name: parameter.symbol,
      defaultValue: parameter.defaultValue,
      minValue: 0,
      maxValue: 1,
      automationRate: 'a-rate',
    }));
  }

  constructor(options) {
    super();
    if (orvane === null) orvane = instantiateOrvaneSync(options.processorOptions.module);
    this.engine = orvane.createEngine(sampleRate);
    this.symbols = parameters.map((parameter) => parameter.symbol);
    this.values = new Array(this.symbols.length);  // the quantum's value arrays, reused
    this.alive = true;
    this.port.onmessage = (event) => {
      if (event.data === 'reset') this.engine.reset();
      if (event.data === 'dispose' && this.alive) {
        this.alive = false;
        this.engine.destroy();
      }
    };
  }

  process(inputs, outputs, parameterValues) {
    if (!this.alive) return false;
    const input = inputs[0];
    const output = outputs[0];
    const frames = output[0].length;
    const values = this.values;
    for (let k = 0; k < values.length; ++k) values[k] = parameterValues[this.symbols[k]];
    for (let start = 0; start < frames;) {
      for (let k = 0; k < values.length; ++k) {
        const array = values[k];
        this.engine.setParameter(k, array.length > 1 ? array[start] : array[0]);
      }
      // The run ends where any per-sample value changes, or where the
      // engine's buffers end.
      let end = start + 1;
      const limit = Math.min(frames, start + this.engine.bufferFrames);
      for (; end < limit; ++end) {
        let changed = false;
        for (let k = 0; k < values.length; ++k) {
          const array = values[k];
          if (array.length > 1 && array[end] !== array[end - 1]) changed = true;
        }
        if (changed) break;
      }
      this.engine.run(input, output, start, end - start);
      start = end;
    }
    return true;
  }
}

registerProcessor('orvane-flanger', OrvaneProcessor);
