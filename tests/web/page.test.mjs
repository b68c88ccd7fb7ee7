// The page in Debian's Chromium, headless, driven through its DevTools
// protocol (puppeteer-core; no browser of its own): it loads without console
// errors, shows the six labelled controls with the texts hosts show (a
// screenshot is kept), plays, and its "Render" button downloads WAV files
// whose samples equal the VST 2 library's renders of the demo bit for bit,
// at 44100 and 48000 samples per second (tests/data/web_render_expected.txt).
//
//   ORVANE_WEB_DIR=build/web ORVANE_WEB_RENDER_EXPECTED=tests/data/web_render_expected.txt \
//   ORVANE_ARTIFACT_DIR=build/web/test-artifacts node --test tests/web/page.test.mjs
import assert from 'node:assert/strict';
import {mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {createServer} from 'node:http';
import {tmpdir} from 'node:os';
import {extname, join, normalize} from 'node:path';
import {after, before, test} from 'node:test';
import {pathToFileURL} from 'node:url';

import puppeteer from 'puppeteer-core';

const webDir = process.env.ORVANE_WEB_DIR;
const expectedPath = process.env.ORVANE_WEB_RENDER_EXPECTED;
const artifactDir = process.env.ORVANE_ARTIFACT_DIR;
const chromium = process.env.ORVANE_CHROMIUM || '/usr/bin/chromium';

// A static server for the build folder on 127.0.0.1 (AudioWorklet needs a
// secure context, which a loopback address is and file:// is not).
const kTypes = {
  '.html': 'text/html', '.mjs': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
};
function serve(root) {
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    const file = join(root, path === '/' ? 'index.html' : path);
    try {
      const body = readFileSync(file);
      response.writeHead(200, {'Content-Type': kTypes[extname(file)] || 'application/octet-stream'});
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// The stored renders: [{rate, frames, left, right, name}], fingerprints as hex.
function readExpected(path) {
  return readFileSync(path, 'utf8').split('\n')
      .filter((line) => line.trim() !== '' && !line.startsWith('#'))
      .map((line) => {
        const [rate, frames, left, right, ...name] = line.split(' ');
        return {rate: Number(rate), frames: Number(frames), left, right, name: name.join(' ')};
      });
}

// 64-bit FNV-1a over the samples' bits, four bytes each, least significant
// first, as the native writer of the stored file computes it.
function fingerprint(samples) {
  const bytes = new Uint8Array(samples.buffer, samples.byteOffset, samples.byteLength);
  let low = 0x84222325;  // the 64-bit state as two 32-bit halves
  let high = 0xcbf29ce4;
  for (const byte of bytes) {
    low = (low ^ byte) >>> 0;
    // × 0x100000001b3 = × 0x1b3 + × 2^40, modulo 2^64; the low half's
    // product is exact in a double (below 2^41).
    const product = low * 0x1b3;
    high = (Math.imul(high, 0x1b3) + Math.floor(product / 2 ** 32) + (low << 8)) >>> 0;
    low = product >>> 0;
  }
  return high.toString(16).padStart(8, '0') + low.toString(16).padStart(8, '0');
}

// The channels of a 32-bit float WAV file, by walking its chunks.
function readFloatWav(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const tag = (at) => String.fromCharCode(...bytes.subarray(at, at + 4));
  assert.equal(tag(0), 'RIFF');
  assert.equal(tag(8), 'WAVE');
  let format = null;
  for (let at = 12; at + 8 <= bytes.length;) {
    const size = view.getUint32(at + 4, true);
    if (tag(at) === 'fmt ') {
      format = {code: view.getUint16(at + 8, true), channels: view.getUint16(at + 10, true),
                rate: view.getUint32(at + 12, true), bits: view.getUint16(at + 22, true)};
    } else if (tag(at) === 'data') {
      assert.deepEqual([format.code, format.bits], [3, 32], 'IEEE float, 32 bits');
      const frames = size / (4 * format.channels);
      const channels = Array.from({length: format.channels}, () => new Float32Array(frames));
      for (let i = 0; i < frames; ++i) {
        for (let c = 0; c < format.channels; ++c) {
          channels[c][i] = view.getFloat32(at + 8 + 4 * (i * format.channels + c), true);
        }
      }
      return {rate: format.rate, channels};
    }
    at += 8 + size + (size & 1);
  }
  throw new Error('no data chunk');
}

let server;
let browser;
let page;
let profile;
const downloads = mkdtempSync(join(tmpdir(), 'orvane-downloads-'));
const problems = [];  // console errors and uncaught exceptions

before(async () => {
  server = await serve(webDir);
  profile = mkdtempSync(join(tmpdir(), 'orvane-chromium-'));
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: profile,
    // As root Chromium needs --no-sandbox; the others keep it off the
    // network, which these machines close.
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--autoplay-policy=no-user-gesture-required'],
  });
  page = await browser.newPage();
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`exception: ${error.message}`));
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
  await page.setViewport({width: 900, height: 1000});
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForSelector('body[data-ready="true"]', {timeout: 30000});
});

after(async () => {
  await browser?.close();
  server?.close();
  rmSync(downloads, {recursive: true, force: true});
  if (profile) rmSync(profile, {recursive: true, force: true});
});

test('the page loads without console errors and shows the six labelled controls', async () => {
  assert.deepEqual(problems, []);
  const controls = await page.$$eval('#controls input[type="range"]', (inputs) => inputs.map(
      (input) => ({
        label: input.labels[0]?.textContent,
        text: document.getElementById(input.id.replace('param-', 'text-')).value,
        valueText: input.getAttribute('aria-valuetext'),
      })));
  // The start values' texts as hosts show them beside their controls.
  assert.deepEqual(controls, [
    {label: 'Rate', text: '0.159999 Hz', valueText: '0.159999 Hz'},
    {label: 'Min', text: '5080.645 Hz', valueText: '5080.645 Hz'},
    {label: 'Max', text: '769.3649 Hz', valueText: '769.3649 Hz'},
    {label: 'Swap chan', text: 'L   R', valueText: 'L   R'},
    {label: 'L/R Phase', text: '0.000000 degrees', valueText: '0.000000 degrees'},
    {label: 'Feedback', text: '0.000000 %', valueText: '0.000000 %'},
  ]);
  if (artifactDir) {
    mkdirSync(artifactDir, {recursive: true});
    await page.screenshot({path: join(artifactDir, 'page.png'), fullPage: true});
  }
});

test('the controls answer the keyboard and typed values, with the texts hosts show', async () => {
  await page.click('#defaults-button');
  await page.focus('#param-feedback');
  for (let i = 0; i < 3; ++i) await page.keyboard.press('ArrowRight');
  assert.equal(await page.$eval('#text-feedback', (field) => field.value), '0.300000 %');
  await page.focus('#param-swap');
  await page.keyboard.press('ArrowRight');
  assert.equal(await page.$eval('#text-swap', (field) => field.value), 'R   L');
  // A value typed in the shown units, as hosts take it.
  await page.click('#text-phase', {clickCount: 3});
  await page.keyboard.type('90');
  await page.keyboard.press('Enter');
  assert.equal(await page.$eval('#param-phase', (input) => input.value), '0.5');
  assert.equal(await page.$eval('#text-phase', (field) => field.value), '90.00000 degrees');
  await page.click('#text-rate', {clickCount: 3});
  await page.keyboard.type('fast');
  await page.keyboard.press('Enter');
  assert.equal(await page.$eval('#text-rate', (field) => field.value), '0.159999 Hz');
  // Max lowered below Min takes Min down with it, as the engine does.
  await page.$eval('#param-max', (input) => {
    input.value = '0.01';
    input.dispatchEvent(new Event('input'));
  });
  assert.equal(await page.$eval('#param-min', (input) => input.value), '0.01');
  await page.click('#defaults-button');
  assert.deepEqual(problems, []);
});

test('Play starts the engine live and Stop stops it', async () => {
  await page.click('#play-button');
  await page.waitForFunction(
      () => document.getElementById('status').textContent.startsWith('Playing'), {timeout: 10000});
  await new Promise((resolve) => setTimeout(resolve, 500));
  await page.click('#dry-button');
  await page.click('#wet-button');
  await page.click('#play-button');
  assert.equal(await page.$eval('#status', (status) => status.textContent), 'Stopped.');
  assert.deepEqual(problems, []);
});

// The page's controls set as a person would: the start values, then either
// sliders moved to the values or the "Demo settings" button.
async function applySettings(name) {
  await page.click('#defaults-button');
  if (name === 'demo settings') {
    await page.click('#demo-settings-button');
    return;
  }
  assert.equal(name, 'feedback, phase, swap');
  for (const [symbol, value] of [['feedback', '0.7'], ['phase', '0.5'], ['swap', '1']]) {
    await page.$eval(`#param-${symbol}`, (input, v) => {
      input.value = v;
      input.dispatchEvent(new Event('input'));
    }, value);
  }
}

async function downloadedFile(name) {
  const deadline = Date.now() + 60000;
  while (Date.now() < deadline) {
    if (readdirSync(downloads).includes(name)) return readFileSync(join(downloads, name));
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`${name} was not downloaded`);
}

test('Render downloads the demo through the engine, bit for bit the VST 2 library\'s', async (t) => {
  await page.click('#demo-button');
  for (const expected of readExpected(expectedPath)) {
    await t.test(`${expected.rate} Hz, ${expected.name}`, async () => {
      await page.select('#rate-select', String(expected.rate));
      await applySettings(expected.name);
      await page.click('#render-button');
      const name = `demo-orvane-${expected.rate}.wav`;
      const wav = readFloatWav(await downloadedFile(name));
      rmSync(join(downloads, name));
      t.diagnostic(await page.$eval('#status', (status) => status.textContent));
      assert.equal(wav.rate, expected.rate);
      assert.equal(wav.channels.length, 2);
      assert.equal(wav.channels[0].length, expected.frames);
      assert.deepEqual([fingerprint(wav.channels[0]), fingerprint(wav.channels[1])],
                       [expected.left, expected.right]);
    });
  }
  assert.deepEqual(problems, []);
});

test('a chosen file renders as the demo does: a 32-bit float WAV at the rate decodes unchanged',
     async () => {
  // The demo's samples in a WAV file written by the page's own writer.
  const load = (file) => import(pathToFileURL(join(webDir, file)).href);
  const {compileOrvane, instantiateOrvane} = await load('orvane-engine.mjs');
  const {floatWav} = await load('wav-file.mjs');
  const orvane = await instantiateOrvane(
      await compileOrvane(readFileSync(join(webDir, 'orvane.wasm'))));
  const demo = orvane.demoSignal();
  const file = join(downloads, 'chord.wav');
  writeFileSync(file, new Uint8Array(floatWav([demo.left, demo.right], demo.sampleRate)));
  const picker = await page.$('#file-input');
  await picker.uploadFile(file);
  await page.waitForFunction(
      () => document.getElementById('source-name').textContent.startsWith('Input: chord.wav'));
  assert.equal(await page.$eval('#source-name', (name) => name.textContent),
               'Input: chord.wav (2 channels, 6.00 s)');
  const expected = readExpected(expectedPath)
      .find((e) => e.rate === 44100 && e.name === 'feedback, phase, swap');
  await page.select('#rate-select', '44100');
  await applySettings(expected.name);
  await page.click('#render-button');
  const wav = readFloatWav(await downloadedFile('chord-orvane-44100.wav'));
  assert.deepEqual([fingerprint(wav.channels[0]), fingerprint(wav.channels[1])],
                   [expected.left, expected.right]);
  assert.deepEqual(problems, []);
});
