// The browser build in headless Chromium, typed into as a person would: the window test's
// session must show the same 64,000 pixels and save the same bytes; a reload keeps the file;
// the page uses no CPU while the editor waits; Alt+Enter, PNG upload and download work. Prints
// the performance figures.
//
//   node tests/browser/browser-test.mjs SITE EXPECTED_PIC
//
// SITE is the web build's folder (build/web), EXPECTED_PIC the picture file the in-process
// harness saved for the same session (build/default/tests/browser/quildot_session_file writes it).
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import {fileURLToPath} from 'node:url';
import puppeteer from 'puppeteer-core';
import {readPng, writePng} from './png.mjs';

const [site, expectedPicPath] = process.argv.slice(2);
if (!site || !expectedPicPath) {
  console.error('usage: browser-test.mjs SITE EXPECTED_PIC');
  process.exit(2);
}
const here = path.dirname(fileURLToPath(import.meta.url));
const golden = readPng(fs.readFileSync(path.join(here, '../golden/window-session.png')));
const expectedPic = fs.readFileSync(expectedPicPath);
const sessionKeys = [
  'Space', 'g', '1', '2', 'Enter', '8', 'Enter', 'c', '4', 'Enter', 'Enter',
  'ArrowRight', 'ArrowRight', 'ArrowDown', 'ArrowDown', 'ArrowLeft',
  'c', '1', '4', 'Enter',
  'ArrowDown', 'ArrowDown', 'ArrowRight', 'ArrowRight', 'ArrowRight', 'ArrowUp',
  's', 'p', 'i', 'c', 'Enter',
];

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures++;
}
const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
async function until(probe, timeout = 5000) {
  const deadline = Date.now() + timeout;
  let value = await probe();
  while (!value && Date.now() < deadline) {
    await sleep(50);
    value = await probe();
  }
  return value;
}

// A tiny static server for the site, with the types the browser insists on, and how many bytes
// each file is once compressed.
const types = {'.html': 'text/html', '.css': 'text/css', '.js': 'text/javascript',
               '.mjs': 'text/javascript', '.wasm': 'application/wasm'};
const server = http.createServer((request, response) => {
  const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
  const file = path.join(path.resolve(site), name === '/' ? 'index.html' : name);
  if (!file.startsWith(path.resolve(site)) || !fs.existsSync(file)) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                           'Cache-Control': 'no-store'});
  response.end(fs.readFileSync(file));
});
await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
const address = `http://127.0.0.1:${server.address().port}/`;

const download = ['index.html', 'style.css', 'page.js', 'quildot.js', 'quildot.wasm'];
const gzipBytes = download.reduce(
    (sum, name) => sum + zlib.gzipSync(fs.readFileSync(path.join(site, name)), {level: 9}).length, 0);

function chromium() {
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error('no chromium on PATH');
}

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quildot-chromium-'));
const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'quildot-downloads-'));
const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
              '--disable-background-networking', '--disable-component-update', '--disable-sync',
              `--user-data-dir=${profile}`, '--window-size=1024,900'];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({executablePath: chromium(), headless: true, args,
                                        defaultViewport: {width: 1024, height: 900}});
const figures = {};
try {
  const cdp = await browser.target().createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', error => errors.push(String(error)));
  page.on('console', message => console.log(`  page: ${message.text()}`));
  // Count every timer and animation frame the page asks for.
  await page.evaluateOnNewDocument(() => {
    window.asked = {timers: 0, frames: 0};
    for (const name of ['setTimeout', 'setInterval']) {
      const original = window[name];
      window[name] = function(...rest) { window.asked.timers++; return original.apply(this, rest); };
    }
    const frame = window.requestAnimationFrame;
    window.requestAnimationFrame = function(callback) {
      window.asked.frames++;
      return frame.call(this, callback);
    };
  });

  const started = async () => until(() => page.evaluate(
      () => window.Module && Module.quildot && Module.quildot.stats.firstFrame >= 0));
  const canvasPixels = async () => Buffer.from(await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, 320, 200).data;
    let binary = '';
    for (let i = 0; i < data.length; ++i) binary += String.fromCharCode(data[i]);
    return btoa(binary);
  }), 'base64');
  // Pixels of the canvas that differ from the golden image's colours, in a rectangle.
  const differing = (rgba, x0 = 0, y0 = 0, x1 = 320, y1 = 200) => {
    let count = 0;
    for (let y = y0; y < y1; ++y) {
      for (let x = x0; x < x1; ++x) {
        const i = (y * 320 + x) * 4;
        if (rgba[i] !== golden.rgba[i] || rgba[i + 1] !== golden.rgba[i + 1] ||
            rgba[i + 2] !== golden.rgba[i + 2]) count++;
      }
    }
    return count;
  };
  const type = async keys => { for (const key of keys) await page.keyboard.press(key); };

  await page.goto(address);
  check(await started(), 'the page starts the editor and shows a first frame');
  // The first navigation also starts the browser's renderer; the reload below is measured too.
  figures.firstFrameColdMs = await page.evaluate(() => Module.quildot.stats.firstFrame);
  await page.focus('#screen');

  // The canvas shows the 6-bit palette widened to 8 bits as every display does: all 256 colours
  // as the golden image's palette has them (the session itself uses only components 0, 21, 42
  // and 63, which a shortcut such as (v << 2) | (v >> 4) gets right too).
  const palette = Buffer.from(await page.evaluate(() => Array.from(Module.quildot.palette)));
  let wrongColours = 0;
  for (let i = 0; i < 256; ++i) {
    for (let c = 0; c < 3; ++c) {
      if (palette[4 * i + c] !== golden.palette[3 * i + c]) { wrongColours++; break; }
    }
  }
  check(wrongColours === 0, `the canvas's 256 colours are the golden image's (${wrongColours} differ)`);
  const chartOk = await page.evaluate(() => {
    const cells = document.querySelectorAll('#chart div');
    const p = Module.quildot.palette;
    return cells.length === 256 && [...cells].every((cell, i) => cell.textContent === String(i) &&
        getComputedStyle(cell).backgroundColor === `rgb(${p[4 * i]}, ${p[4 * i + 1]}, ${p[4 * i + 2]})`);
  });
  check(chartOk, 'the colour chart shows the 256 colours with their numbers');

  // The window test's session, pixel for pixel, and its file, byte for byte.
  await type(sessionKeys);
  let shown = await until(async () => {
    const pixels = await canvasPixels();
    return differing(pixels) === 0 ? pixels : null;
  });
  if (!shown) shown = await canvasPixels();
  const off = differing(shown);
  check(off === 0, `the canvas shows the golden image window-session.png (${off} of 64000 differ)`);
  if (off !== 0) {
    fs.writeFileSync(path.join(here, '../golden/window-session-BROWSER-ACTUAL.png'),
                     writePng(320, 200, shown));
  }
  const saved = Buffer.from(await page.evaluate(
      () => Array.from(FS.readFile(Module.quildot.drive + '/PIC'))));
  check(saved.equals(expectedPic), `the saved PIC equals the in-process harness's (${saved.length} bytes)`);

  // Q ends the program; the page says so and starts it again. A cell painted after the Save
  // makes the picture one that Q throws away unsaved: a copy of it is kept.
  await type(['ArrowRight', 'q']);
  check(await until(() => page.evaluate(() => document.body.classList.contains('ended') &&
                                        document.getElementById('ended').innerText.includes(
                                            'QUILDOT has ended'))),
        'Q ends the program: "QUILDOT has ended" with a button');
  check(await page.evaluate(() => FS.readdir(Module.quildot.kept).filter(n => n.endsWith('.pic')).length === 1),
        'the picture changed after its Save is kept as a copy');
  const presentsBefore = await page.evaluate(() => Module.quildot.stats.presents);
  await page.click('#restart');
  check(await until(() => page.evaluate(
            n => !document.body.classList.contains('ended') && Module.quildot.stats.presents > n,
            presentsBefore)),
        'the button starts the editor again');

  // A reload keeps the file (IndexedDB), and Load shows the picture again.
  await until(() => page.evaluate(() => !Module.quildot.syncing));
  await page.reload();
  check(await started(), 'the reloaded page starts the editor');
  figures.firstFrameMs = await page.evaluate(() => Module.quildot.stats.firstFrame);
  check(await until(() => page.evaluate(
            () => Module.quildot.mounted && FS.readdir(Module.quildot.drive).includes('PIC'))),
        'after a reload drive C still holds PIC');
  await page.focus('#screen');
  await type(['Space', 'l', 'p', 'i', 'c', 'Enter']);
  // The actual-size preview with its frame (the cursor and the prompt rows differ).
  const loaded = await until(async () => differing(await canvasPixels(), 245, 5, 270, 22) === 0);
  check(loaded, 'Load of PIC after the reload shows the same picture in the preview');

  // Waiting costs nothing: no timer, no animation frame, almost no CPU in the renderer.
  await sleep(500);
  const renderers = () => fs.readdirSync('/proc').filter(pid => /^\d+$/.test(pid)).filter(pid => {
    try {
      const command = fs.readFileSync(`/proc/${pid}/cmdline`, 'latin1');
      return command.includes('--type=renderer') && command.includes(profile);
    } catch { return false; }
  });
  const ticks = pids => pids.reduce((sum, pid) => {
    try {
      const fields = fs.readFileSync(`/proc/${pid}/stat`, 'latin1').split(') ')[1].split(' ');
      return sum + Number(fields[11]) + Number(fields[12]);
    } catch { return sum; }
  }, 0);
  // The page's renderer: of this browser's renderers the one that has worked most (the others
  // are a spare for the next navigation and the browser's own user interface).
  const all = renderers();
  const pids = all.length ? [all.reduce((a, b) => (ticks([a]) >= ticks([b]) ? a : b))] : [];
  const askedBefore = await page.evaluate(() => ({...window.asked}));
  const ticksBefore = ticks(pids);
  await sleep(5000);
  const ticksAfter = ticks(pids);
  const askedAfter = await page.evaluate(() => ({...window.asked}));
  figures.idleRendererCpuMs = (ticksAfter - ticksBefore) * 1000 / 100;
  check(pids.length > 0, `the page's renderer process found (of ${all.length})`);
  check(figures.idleRendererCpuMs <= 20,
        `renderer CPU over 5 s of waiting: ${figures.idleRendererCpuMs} ms (at most 20)`);
  check(askedAfter.timers === askedBefore.timers && askedAfter.frames === askedBefore.frames,
        `no timer and no animation frame asked for while waiting ` +
        `(${askedAfter.timers - askedBefore.timers} timers, ` +
        `${askedAfter.frames - askedBefore.frames} frames)`);

  // A key on the canvas is on it before the next animation frame.
  await page.evaluate(() => {
    window.keyFrames = [];
    document.getElementById('screen').addEventListener('keydown', event => {
      const at = event.timeStamp;
      requestAnimationFrame(() => window.keyFrames.push({
        before: Module.quildot.stats.lastPresent >= at && Module.quildot.stats.lastPresent <= performance.now(),
        latency: Module.quildot.stats.lastPresent - at,
      }));
    });
  });
  for (let i = 0; i < 10; ++i) {
    await type([i % 2 ? 'ArrowLeft' : 'ArrowRight']);
    await sleep(30);
  }
  const frames = await until(() => page.evaluate(
      () => window.keyFrames.length >= 10 ? window.keyFrames : null));
  figures.keyToPresentMaxMs = frames ? Math.max(...frames.map(f => f.latency)) : NaN;
  check(frames && frames.every(f => f.before),
        `every key is on the canvas before the next animation frame ` +
        `(at most ${figures.keyToPresentMaxMs.toFixed(2)} ms after the key)`);

  // Alt+Enter and the button switch full screen on and off, at a whole-number 4:3 scale.
  const fullScreen = () => page.evaluate(() => {
    const element = document.fullscreenElement;
    const canvas = document.getElementById('screen');
    return {id: element ? element.id : null, width: canvas.clientWidth, height: canvas.clientHeight};
  });
  await page.keyboard.down('Alt');
  await page.keyboard.press('Enter');
  await page.keyboard.up('Alt');
  const on = await until(async () => { const f = await fullScreen(); return f.id ? f : null; });
  check(on && on.id === 'screen-box' && on.width % 320 === 0 && on.height === on.width * 3 / 4,
        `Alt+Enter shows the picture full screen (${on ? `${on.width} x ${on.height}` : 'no'})`);
  await page.keyboard.down('Alt');
  await page.keyboard.press('Enter');
  await page.keyboard.up('Alt');
  check(await until(async () => (await fullScreen()).id === null), 'Alt+Enter again leaves it');
  await page.click('#fullscreen');
  check(await until(async () => (await fullScreen()).id === 'screen-box'), 'the button too');
  await page.click('#fullscreen');
  await until(async () => (await fullScreen()).id === null);

  // Upload a PNG in the palette's colours; the program maps it by the import rules.
  const colours = [[170, 0, 0], [255, 255, 85], [0, 0, 0], [255, 255, 255], [85, 255, 85],
                   [0, 0, 170]];
  const indices = [4, 14, 0, 15, 10, 1];
  const tiny = Buffer.alloc(3 * 2 * 4);
  colours.forEach((c, i) => tiny.set([...c, 255], i * 4));
  const tinyPath = path.join(downloads, 'tiny.png');
  fs.writeFileSync(tinyPath, writePng(3, 2, tiny));
  const upload = await page.$('#upload');
  await upload.uploadFile(tinyPath);
  check(await until(() => page.evaluate(
            () => document.getElementById('file-status').textContent.includes('is now TINY'))),
        'a PNG upload becomes the picture file TINY');
  const tinyPic = Buffer.from(await page.evaluate(
      () => Array.from(FS.readFile(Module.quildot.drive + '/TINY'))));
  const value = record => tinyPic.readInt16LE((record - 1) * 128);
  const cellsOk = indices.every((index, i) => value(3 * Math.floor(i / 3) + (i % 3) + 3) === index);
  check(tinyPic.length === 7 * 128 + 2 && value(1) === 2 && value(2) === 3 && cellsOk,
        'TINY holds the size 3 x 2 and the colour numbers of the pixels');
  // A colour that is not in the palette is refused, with the reason on the page.
  const odd = Buffer.from(tiny);
  odd.set([1, 2, 3, 255], 8);
  fs.writeFileSync(tinyPath, writePng(3, 2, odd));
  await upload.uploadFile(tinyPath);
  check(await until(() => page.evaluate(() => {
          const status = document.getElementById('file-status');
          return status.className === 'error' && status.textContent.includes('#010203');
        })),
        'a PNG with a colour outside the palette is refused on the page');

  // Download PIC as PNG at actual size and eight times as large.
  for (const [label, scale, name] of [['PNG \u00d71', 1, 'PIC.png'], ['PNG \u00d78', 8, 'PIC-x8.png']]) {
    await page.evaluate(label => {
      for (const button of document.querySelectorAll('#file-list button')) {
        if (button.dataset.file === 'PIC' && button.textContent === label) button.click();
      }
    }, label);
    const file = path.join(downloads, name);
    const done = await until(() => fs.existsSync(file) && fs.statSync(file).size > 0);
    let ok = false;
    if (done) {
      await sleep(100);
      const png = readPng(fs.readFileSync(file));
      ok = png.width === 12 * scale && png.height === 8 * scale;
      // Each cell is the colour of its pixel in the golden image's preview.
      for (let y = 0; ok && y < png.height; ++y) {
        for (let x = 0; x < png.width; ++x) {
          const g = ((10 + Math.floor(y / scale)) * 320 + 250 + Math.floor(x / scale)) * 4;
          const i = (y * png.width + x) * 4;
          if (png.rgba[i] !== golden.rgba[g] || png.rgba[i + 1] !== golden.rgba[g + 1] ||
              png.rgba[i + 2] !== golden.rgba[g + 2]) { ok = false; break; }
        }
      }
    }
    check(ok, `PIC downloads as ${name}, ${12 * scale} x ${8 * scale}, in the picture's colours`);
  }

  // Up at a question beeps: WebAudio plays the tone and sleeps again when it has ended.
  await page.focus('#screen');
  await type(['c', 'ArrowUp']);
  check(await until(() => page.evaluate(() => Module.quildot.stats.beeps === 1)),
        'Up at a question beeps once');
  check(await until(() => page.evaluate(
            () => Module.quildot.audio && Module.quildot.audio.state === 'suspended'), 3000),
        'the sound stops and the audio context sleeps after the tone');

  // Ctrl+Alt+C is the break key: the question ends with "*Break*", then one key ends the
  // program.
  await page.keyboard.down('Control');
  await page.keyboard.down('Alt');
  await page.keyboard.press('c');
  await page.keyboard.up('Alt');
  await page.keyboard.up('Control');
  await sleep(300);
  const waiting = await page.evaluate(() => !document.body.classList.contains('ended'));
  await type(['x']);
  check(waiting && await until(() => page.evaluate(() => document.body.classList.contains('ended'))),
        'Ctrl+Alt+C at a question breaks; the program waits for a key and then ends');

  // Keys that would leave the page are kept from the browser while the canvas has focus.
  const kept = await page.evaluate(() => [['Backspace', 'Backspace', false], ['F5', 'F5', false],
                                          ['KeyW', 'w', true]].map(([code, key, ctrlKey]) => {
    const event = new KeyboardEvent('keydown', {code, key, ctrlKey, bubbles: true, cancelable: true});
    document.getElementById('screen').dispatchEvent(event);
    return event.defaultPrevented;
  }));
  check(kept.every(Boolean), 'Backspace, F5 and Ctrl+W on the canvas are kept from the browser');

  check(errors.length === 0, `no script errors${errors.length ? ': ' + errors.join('; ') : ''}`);
} finally {
  await browser.close();
  server.close();
  fs.rmSync(profile, {recursive: true, force: true});
  fs.rmSync(downloads, {recursive: true, force: true});
}

figures.downloadGzipKB = +(gzipBytes / 1024).toFixed(1);
check(figures.downloadGzipKB <= 80, `page, scripts and wasm: ${figures.downloadGzipKB} KB gzip-compressed (at most 80)`);
check(figures.firstFrameMs <= 150,
      `first frame ${figures.firstFrameMs.toFixed(1)} ms after navigation (at most 150; ` +
      `${figures.firstFrameColdMs.toFixed(1)} ms on the browser's first navigation)`);
console.log('figures', JSON.stringify(figures));
process.exit(failures ? 1 : 0);
