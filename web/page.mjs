// The page: an input (a dropped or chosen file, or the demo signal), the six
// controls with the texts hosts show, live playing with a dry/wet switch,
// and a render through an OfflineAudioContext downloaded as a 32-bit float
// WAV. Every sample goes through the same AudioWorklet processor, live and
// rendered; the texts come from the module's own text code.
import {compileOrvane, instantiateOrvane} from './orvane-engine.mjs';
import {floatWav} from './wav-file.mjs';

const page = {
  wasm: null,        // the compiled module, handed to every worklet
  orvane: null,      // this page's instance: texts and the demo signal
  values: [],        // the controls' values in [0, 1], by parameter index
  source: {kind: 'demo', name: 'demo'},  // or {kind: 'file', name, bytes}
  demo: null,        // the demo signal's channels, made once
  live: null,        // {context, node, wet, dry, buffer, player}
  listenWet: true,
};

const $ = (id) => document.getElementById(id);

function setStatus(text) {
  $('status').textContent = text;
}

function selectedRate() {
  return Number($('rate-select').value);
}

// ---- controls -------------------------------------------------------------

function parameterIndex(symbol) {
  return page.orvane.parameters.findIndex((parameter) => parameter.symbol === symbol);
}

function buildControls() {
  const container = $('controls');
  for (const parameter of page.orvane.parameters) {
    const id = `param-${parameter.symbol}`;
    const label = document.createElement('label');
    label.htmlFor = id;
    label.textContent = parameter.title;
    const input = document.createElement('input');
    input.type = 'range';
    input.id = id;
    input.min = '0';
    input.max = '1';
    // A switch moves in one step; the others in thousandths (the arrow keys),
    // or to any value through the value property.
    input.step = parameter.steps > 0 ? String(1 / parameter.steps) : '0.001';
    // The value as hosts show it, and where a value can be typed in the
    // shown units ("0.4 Hz", "90", "50 %", "R L"), taken on Enter or on
    // leaving the field.
    const typed = document.createElement('input');
    typed.type = 'text';
    typed.id = `text-${parameter.symbol}`;
    typed.spellcheck = false;
    typed.setAttribute('aria-label', `${parameter.title}, typed in ${parameter.unit || 'L R or R L'}`);
    const take = () => {
      const value = page.orvane.parseValueText(parameter.index, typed.value);
      if (value === null) {
        setStatus(`${parameter.title}: "${typed.value}" is no value of this control.`);
        showValues();
        return;
      }
      setValue(parameter.index, value);
    };
    typed.addEventListener('change', take);
    typed.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') take();
    });
    input.addEventListener('input', () => setValue(parameter.index, Number(input.value)));
    container.append(label, input, typed);
  }
}

// Sets a parameter from the page, with the coupling the engine keeps: Min is
// never above Max (a Min above is cut to Max; a Max below Min takes Min down
// with it), so the controls show what the engine holds.
function setValue(index, value) {
  const min = parameterIndex('min');
  const max = parameterIndex('max');
  if (index === min && value > page.values[max]) value = page.values[max];
  page.values[index] = value;
  if (index === max && page.values[min] > value) page.values[min] = value;
  showValues();
  sendValues();
}

function showValues() {
  for (const parameter of page.orvane.parameters) {
    const value = page.values[parameter.index];
    const text = page.orvane.valueText(parameter.index, value);
    const input = $(`param-${parameter.symbol}`);
    if (Number(input.value) !== value) input.value = String(value);
    input.setAttribute('aria-valuetext', text);
    $(`text-${parameter.symbol}`).value = text;
  }
  drawSweep();
}

function sendValues() {
  if (page.live === null) return;
  const {context, node} = page.live;
  for (const parameter of page.orvane.parameters) {
    node.parameters.get(parameter.symbol).setValueAtTime(page.values[parameter.index],
                                                         context.currentTime);
  }
}

function setStartValues() {
  page.values = page.orvane.parameters.map((parameter) => parameter.defaultValue);
  showValues();
  sendValues();
}

// The command-line tool's demo settings, over the start values.
function setDemoSettings() {
  page.values = page.orvane.parameters.map((parameter) => parameter.defaultValue);
  for (const {name, value} of page.orvane.demoSettings()) {
    const index = page.orvane.parameters.findIndex(
        (parameter) => parameter.title.toLowerCase() === name);
    if (index >= 0) page.values[index] = value;
  }
  showValues();
  sendValues();
}

// The delay of each line, in samples, over two sweep cycles: a triangle
// between Min and Max × 512 samples, one cycle every 11025 / Rate samples,
// line 1 shifted by L/R Phase (1 is half a cycle).
function drawSweep() {
  const canvas = $('sweep');
  const g = canvas.getContext('2d');
  const {width, height} = canvas;
  g.clearRect(0, 0, width, height);
  const value = (symbol) => page.values[parameterIndex(symbol)];
  const low = value('min') * 512;
  const high = value('max') * 512;
  const rate = value('rate');
  const shift = value('phase');
  const margin = 18;
  const y = (delay) => height - margin - (delay / 512) * (height - 2 * margin);
  // A triangle in [0, 1] at cycle position t: 0 at the low end, 1 at the high.
  const triangle = (t) => {
    const f = t - Math.floor(t);
    return f < 0.5 ? 2 * f : 2 - 2 * f;
  };
  g.font = '12px system-ui, sans-serif';
  g.fillStyle = '#55534d';
  g.fillText('delay (samples)', 4, 12);
  const period = rate > 0 ? 11025 / rate : Infinity;
  const seconds = (2 * period) / selectedRate();
  g.fillText(Number.isFinite(seconds) ? `two cycles: ${seconds.toFixed(2)} s` : 'no sweep (Rate 0)',
             width - 150, 12);
  const lines = [{color: '#2a6fb0', offset: 0, name: 'line 0'},
                 {color: '#d0701a', offset: shift / 2, name: 'line 1'}];
  lines.forEach((line, k) => {
    g.strokeStyle = line.color;
    g.lineWidth = 2;
    g.setLineDash(k === 0 ? [] : [6, 4]);  // line 1 dashed: in phase, it lies on line 0
    g.beginPath();
    for (let x = 0; x <= width; ++x) {
      const t = Number.isFinite(period) ? (2 * x) / width + line.offset : line.offset;
      const delay = low + (high - low) * triangle(t);
      if (x === 0) g.moveTo(x, y(delay)); else g.lineTo(x, y(delay));
    }
    g.stroke();
    g.fillStyle = line.color;
    g.fillText(line.name, 120 + 60 * k, 12);
  });
}

// ---- sources ----------------------------------------------------------------

function demoSignal() {
  if (page.demo === null) page.demo = page.orvane.demoSignal();
  return page.demo;
}

// The input as an AudioBuffer at `context`'s rate. The demo's samples go in
// unchanged (at 48000 Hz it plays 48/44.1 times faster); a file is decoded
// and resampled to that rate by the browser.
async function sourceBuffer(context) {
  if (page.source.kind === 'demo') {
    const demo = demoSignal();
    const buffer = new AudioBuffer({numberOfChannels: 2, length: demo.left.length,
                                    sampleRate: context.sampleRate});
    buffer.copyToChannel(demo.left, 0);
    buffer.copyToChannel(demo.right, 1);
    return buffer;
  }
  // decodeAudioData takes its buffer away: hand it a copy.
  return context.decodeAudioData(page.source.bytes.slice(0));
}

async function useFile(file) {
  const bytes = await file.arrayBuffer();
  try {
    const decoded = await new OfflineAudioContext(1, 1, 44100).decodeAudioData(bytes.slice(0));
    stop();
    page.source = {kind: 'file', name: file.name, bytes};
    if (page.live !== null) page.live.buffer = null;
    $('source-name').textContent = `Input: ${file.name} (${decoded.numberOfChannels} ` +
        `channel${decoded.numberOfChannels === 1 ? '' : 's'}, ${decoded.duration.toFixed(2)} s)`;
    setStatus('Ready.');
  } catch (error) {
    setStatus(`Cannot read ${file.name} as audio: ${error.message}`);
  }
}

function useDemo() {
  stop();
  page.source = {kind: 'demo', name: 'demo'};
  if (page.live !== null) page.live.buffer = null;
  $('source-name').textContent = 'Input: the demo signal';
}

// ---- the engine node ----------------------------------------------------------

async function createFlangerNode(context) {
  await context.audioWorklet.addModule('orvane-processor.mjs');
  const node = new AudioWorkletNode(context, 'orvane-flanger', {
    numberOfInputs: 1,
    numberOfOutputs: 1,
    outputChannelCount: [2],
    channelCount: 2,
    channelCountMode: 'clamped-max',
    processorOptions: {module: page.wasm},
  });
  for (const parameter of page.orvane.parameters) {
    node.parameters.get(parameter.symbol).value = page.values[parameter.index];
  }
  return node;
}

// ---- playing --------------------------------------------------------------------

async function liveGraph() {
  const rate = selectedRate();
  if (page.live !== null && page.live.context.sampleRate === rate) return page.live;
  if (page.live !== null) await page.live.context.close();
  const context = new AudioContext({sampleRate: rate});
  const node = await createFlangerNode(context);
  const wet = new GainNode(context, {gain: page.listenWet ? 1 : 0});
  const dry = new GainNode(context, {gain: page.listenWet ? 0 : 1});
  node.connect(wet).connect(context.destination);
  dry.connect(context.destination);
  page.live = {context, node, wet, dry, buffer: null, player: null};
  return page.live;
}

async function play() {
  const live = await liveGraph();
  await live.context.resume();
  if (live.buffer === null) live.buffer = await sourceBuffer(live.context);
  const player = new AudioBufferSourceNode(live.context, {buffer: live.buffer, loop: true});
  player.connect(live.node);
  player.connect(live.dry);
  player.start();
  live.player = player;
  $('play-button').textContent = 'Stop';
  setStatus(`Playing at ${live.context.sampleRate} Hz.`);
}

function stop() {
  if (page.live === null || page.live.player === null) return;
  page.live.player.stop();
  page.live.player.disconnect();
  page.live.player = null;
  $('play-button').textContent = 'Play';
  setStatus('Stopped.');
}

function listen(wet) {
  page.listenWet = wet;
  $('wet-button').setAttribute('aria-pressed', String(wet));
  $('dry-button').setAttribute('aria-pressed', String(!wet));
  if (page.live !== null) {
    const now = page.live.context.currentTime;
    page.live.wet.gain.setValueAtTime(wet ? 1 : 0, now);
    page.live.dry.gain.setValueAtTime(wet ? 0 : 1, now);
  }
}

// ---- rendering --------------------------------------------------------------------

// The input through the engine at the chosen rate, as long as the input.
async function renderInput() {
  const sampleRate = selectedRate();
  const input = await sourceBuffer(new OfflineAudioContext(2, 1, sampleRate));
  const context = new OfflineAudioContext({numberOfChannels: 2, length: input.length, sampleRate});
  const node = await createFlangerNode(context);
  node.connect(context.destination);
  const player = new AudioBufferSourceNode(context, {buffer: input});
  player.connect(node);
  player.start(0);
  return context.startRendering();
}

async function renderAndDownload() {
  const button = $('render-button');
  button.disabled = true;
  setStatus('Rendering…');
  try {
    const started = performance.now();
    const rendered = await renderInput();
    const wav = floatWav([rendered.getChannelData(0), rendered.getChannelData(1)],
                         rendered.sampleRate);
    const base = page.source.name.replace(/\.[^.]*$/, '');
    const name = `${base}-orvane-${rendered.sampleRate}.wav`;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([wav], {type: 'audio/wav'}));
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    setStatus(`Rendered ${rendered.length} frames at ${rendered.sampleRate} Hz in ` +
              `${((performance.now() - started) / 1000).toFixed(2)} s: ${name}`);
  } catch (error) {
    setStatus(`Render failed: ${error.message}`);
  } finally {
    button.disabled = false;
  }
}

// ---- start ----------------------------------------------------------------------------

function wireUp() {
  $('file-input').addEventListener('change', (event) => {
    if (event.target.files.length > 0) useFile(event.target.files[0]);
  });
  const zone = $('drop-zone');
  zone.addEventListener('dragover', (event) => {
    event.preventDefault();
    zone.classList.add('dragging');
  });
  zone.addEventListener('dragleave', () => zone.classList.remove('dragging'));
  zone.addEventListener('drop', (event) => {
    event.preventDefault();
    zone.classList.remove('dragging');
    if (event.dataTransfer.files.length > 0) useFile(event.dataTransfer.files[0]);
  });
  $('demo-button').addEventListener('click', useDemo);
  $('rate-select').addEventListener('change', () => {
    stop();
    drawSweep();
  });
  $('defaults-button').addEventListener('click', setStartValues);
  $('demo-settings-button').addEventListener('click', setDemoSettings);
  $('play-button').addEventListener('click', () => {
    if (page.live !== null && page.live.player !== null) {
      stop();
    } else {
      play().catch((error) => setStatus(`Cannot play: ${error.message}`));
    }
  });
  $('wet-button').addEventListener('click', () => listen(true));
  $('dry-button').addEventListener('click', () => listen(false));
  $('render-button').addEventListener('click', renderAndDownload);
}

async function start() {
  const response = await fetch('orvane.wasm');
  if (!response.ok) throw new Error(`orvane.wasm: ${response.status} ${response.statusText}`);
  page.wasm = await compileOrvane(await response.arrayBuffer());
  page.orvane = await instantiateOrvane(page.wasm);
  buildControls();
  wireUp();
  setStartValues();
  $('play-button').disabled = false;
  $('render-button').disabled = false;
  setStatus('Ready.');
  document.body.dataset.ready = 'true';
}

start().catch((error) => {
  setStatus(`The engine did not load: ${error.message}`);
  throw error;
});
