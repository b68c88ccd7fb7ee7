// The JavaScript binding of orvane.wasm: the same code instantiates the
// module in the page, in the AudioWorklet and under Node. The module imports
// nothing but an exit call that its code never reaches, and keeps a fixed
// memory that never grows, so views on its buffers stay valid for the
// module's life.

// Compiles the module from its bytes (an ArrayBuffer or typed array).
export function compileOrvane(bytes) {
  return WebAssembly.compile(bytes);
}

// Instances are made synchronously (allowed off the page's main thread, and
// for any size in a worklet) or asynchronously (on the page).
function importsFor() {
  return {
    wasi_snapshot_preview1: {
      proc_exit(code) {
        throw new Error(`orvane.wasm stopped (exit code ${code})`);
      },
    },
  };
}

export function instantiateOrvaneSync(module) {
  return new OrvaneModule(new WebAssembly.Instance(module, importsFor()));
}

export async function instantiateOrvane(module) {
  return new OrvaneModule(await WebAssembly.instantiate(module, importsFor()));
}

// Zero-terminated ASCII at `pointer` in `memory`; null for a null pointer.
function readText(memory, pointer) {
  if (pointer === 0) return null;
  const bytes = new Uint8Array(memory.buffer);
  let text = '';
  for (let at = pointer; bytes[at] !== 0; ++at) text += String.fromCharCode(bytes[at]);
  return text;
}

// One instance of the module: the parameters' descriptions and texts, the
// demo signal, and any number of engines in the instance's memory.
export class OrvaneModule {
  constructor(instance) {
    this.exports = instance.exports;
    this.exports._initialize();
    this.memory = this.exports.memory;
    // Frames one engine call processes at most.
    this.bufferFrames = this.exports.orvane_buffer_frames();
    this.parameters = [];
    const count = this.exports.orvane_parameter_count();
    for (let index = 0; index < count; ++index) {
      this.parameters.push({
        index,
        title: readText(this.memory, this.exports.orvane_parameter_title(index)),
        unit: readText(this.memory, this.exports.orvane_parameter_unit(index)),
        symbol: readText(this.memory, this.exports.orvane_parameter_symbol(index)),
        defaultValue: this.exports.orvane_parameter_default(index),
        steps: this.exports.orvane_parameter_steps(index),
      });
    }
  }

  // What hosts show for `value` (in [0, 1]) of parameter `index`, unit
  // included: "0.159999 Hz", "L   R". Null for an index out of range or NaN.
  valueText(index, value) {
    return readText(this.memory, this.exports.orvane_value_text(index, value));
  }

  // The value in [0, 1] that a typed text names in the shown units ("0.4 Hz",
  // "90", "50 %", "R L"; beyond the range it is brought to the nearer end);
  // null for a text that names none. ASCII only.
  parseValueText(index, text) {
    const e = this.exports;
    const capacity = e.orvane_text_capacity();
    if (text.length >= capacity || /[^\x20-\x7e]/.test(text)) return null;
    const bytes = new Uint8Array(this.memory.buffer, e.orvane_text_buffer(), capacity);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    bytes[text.length] = 0;
    const value = e.orvane_parse_value_text(index);
    return Number.isNaN(value) ? null : value;
  }

  // A new engine told `sampleRate` (samples per second).
  createEngine(sampleRate) {
    return new OrvaneEngine(this, sampleRate);
  }

  // The built-in demo signal, the same samples the command-line tool
  // renders: {sampleRate, left, right} with Float32Array channels.
  demoSignal() {
    const e = this.exports;
    const frames = e.orvane_demo_frames();
    const left = new Float32Array(frames);
    const right = new Float32Array(frames);
    const demo = e.orvane_demo_open();
    if (demo === 0) throw new Error('orvane.wasm: no memory for the demo signal');
    try {
      for (let done = 0; done < frames; ) {
        const read = e.orvane_demo_read(demo, frames - done);
        if (read <= 0) break;
        const interleaved = new Float32Array(this.memory.buffer, e.orvane_demo_buffer(demo), 2 * read);
        for (let i = 0; i < read; ++i) {
          left[done + i] = interleaved[2 * i];
          right[done + i] = interleaved[2 * i + 1];
        }
        done += read;
      }
    } finally {
      e.orvane_demo_close(demo);
    }
    return {sampleRate: e.orvane_demo_sample_rate(), left, right};
  }

  // The settings the command-line tool applies to the demo: [{name, value}]
  // with lower-case parameter names ("rate", "l/r phase").
  demoSettings() {
    const e = this.exports;
    const settings = [];
    for (let index = 0; index < e.orvane_demo_setting_count(); ++index) {
      settings.push({name: readText(this.memory, e.orvane_demo_setting_name(index)),
                     value: e.orvane_demo_setting_value(index)});
    }
    return settings;
  }
}

// One engine: its input and output buffers are Float32Array views into the
// module's memory, made once, so that processing makes no garbage.
export class OrvaneEngine {
  constructor(module, sampleRate) {
    this.exports = module.exports;
    this.handle = this.exports.orvane_engine_create(sampleRate);
    if (this.handle === 0) throw new Error('orvane.wasm: no memory for another engine');
    const view = (which) =>
      new Float32Array(module.memory.buffer, this.exports.orvane_engine_buffer(this.handle, which),
                       module.bufferFrames);
    this.bufferFrames = module.bufferFrames;
    this.inputs = [view(0), view(1)];
    this.outputs = [view(2), view(3)];
    // Views on the outputs' first `outputViewFrames` frames, for copying
    // whole output arrays out; made for the first whole-array run, and again
    // only if the arrays' length changes.
    this.outputViewFrames = 0;
    this.outputViews = null;
  }

  // Runs frames [start, start + count) of `input` (zero, one or two
  // Float32Arrays of one length: none is silence, one feeds both engine
  // inputs) into the same frames of `output` (one or two Float32Arrays of
  // that length), in one engine call (count at most bufferFrames). Allocates
  // nothing, except views made once for whole arrays of a new length.
  run(input, output, start, count) {
    const [in0, in1] = this.inputs;
    const [out0, out1] = this.outputs;
    const left = input.length > 0 ? input[0] : null;
    const right = input.length > 1 ? input[1] : left;
    const whole = start === 0 && count === output[0].length;
    if (left === null) {
      in0.fill(0, 0, count);
      in1.fill(0, 0, count);
    } else if (whole) {
      in0.set(left);
      in1.set(right);
    } else {
      for (let i = 0; i < count; ++i) {
        in0[i] = left[start + i];
        in1[i] = right[start + i];
      }
    }
    this.process(count);
    if (whole) {
      if (count !== this.outputViewFrames) {
        this.outputViews = [out0.subarray(0, count), out1.subarray(0, count)];
        this.outputViewFrames = count;
      }
      output[0].set(this.outputViews[0]);
      if (output.length > 1) output[1].set(this.outputViews[1]);
    } else {
      const outLeft = output[0];
      const outRight = output.length > 1 ? output[1] : null;
      for (let i = 0; i < count; ++i) {
        outLeft[start + i] = out0[i];
        if (outRight !== null) outRight[start + i] = out1[i];
      }
    }
  }

  // The value (in [0, 1], as the VST 2 library stores it) the engine takes
  // at the next process; the Min/Max coupling applies there.
  setParameter(index, value) {
    this.exports.orvane_engine_set_parameter(this.handle, index, value);
  }

  // The value the engine holds now.
  parameter(index) {
    return this.exports.orvane_engine_parameter(this.handle, index);
  }

  // Processes `frames` (at most bufferFrames) from this.inputs into
  // this.outputs. Allocates nothing.
  process(frames) {
    this.exports.orvane_engine_process(this.handle, frames);
  }

  // Empties the delay lines and restarts the sweep; the values stay.
  reset() {
    this.exports.orvane_engine_reset(this.handle);
  }

  destroy() {
    this.exports.orvane_engine_destroy(this.handle);
    this.handle = 0;
  }
}
