// The browser build in headless Chromium and in Firefox ESR (through WebDriver BiDi), typed into
// as a person would: the window test's session must show the same 64,000 pixels and save the
// same bytes; a reload keeps the files and keeps a copy of an unsaved picture; the page uses no
// CPU while the editor waits; drive C's uploads, downloads and file commands work; the keys on
// the screen of a phone type what the keyboard types, its cells are large, two fingers pinch
// and pan, questions are answered in the page's field, the keys stand beside the picture
// sideways; undo, redo and the tools work from the keys and the buttons; the service worker
// starts the page with the server gone. Prints the performance figures of each browser and the
// size of the site.
//
//   node tests/browser/browser-test.mjs SITE EXPECTED_PIC [chromium|firefox ...]
//
// SITE is the web build's folder (build/web), EXPECTED_PIC the picture file the in-process
// harness saved for the same session (build/default/tests/browser/quildot_session_file writes it).
import fs from 'node:fs';
import http from 'node:http';
import {execFileSync} from 'node:child_process';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import {fileURLToPath} from 'node:url';
import puppeteer from 'puppeteer-core';
import {readPng, writePng} from './png.mjs';

const [site, expectedPicPath, ...chosen] = process.argv.slice(2);
if (!site || !expectedPicPath) {
  console.error('usage: browser-test.mjs SITE EXPECTED_PIC [chromium|firefox ...]');
  process.exit(2);
}
const browsers = chosen.length ? chosen : ['chromium', 'firefox'];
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
let browserName = '';
// Set when the program on the page has stopped (a trap such as "unreachable"): every wait then
// ends at once with it, rather than each running out its time against a page that is gone.
let pageStopped = null;
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} [${browserName}] ${what}`);
  if (!ok) failures++;
}
const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
async function until(probe, timeout = 5000) {
  const deadline = Date.now() + timeout;
  let value = await probe();
  while (!value && Date.now() < deadline) {
    if (pageStopped) throw new Error(`the program on the page stopped: ${pageStopped}`);
    await sleep(50);
    value = await probe();
  }
  return value;
}

// The files the site is made of, and how many bytes they are once compressed.
const download = ['index.html', 'style.css', 'page.js', 'quildot.js', 'quildot.wasm', 'sw.js',
                  'manifest.webmanifest', 'icon-192.png', 'icon-512.png'];
const gzipBytes = download.reduce(
    (sum, name) => sum + zlib.gzipSync(fs.readFileSync(path.join(site, name)), {level: 9}).length, 0);

// A tiny static server for the site, with the types the browser insists on. It can be stopped,
// connections and all, to show the page starting without it.
const types = {'.html': 'text/html', '.css': 'text/css', '.js': 'text/javascript',
               '.wasm': 'application/wasm', '.webmanifest': 'application/manifest+json',
               '.png': 'image/png'};
// Files in `overlay`, where given, are served in place of the site's own.
async function serve(folder = site, port = 0, overlay = null) {
  const root = path.resolve(folder);
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    let file = path.join(root, name === '/' ? 'index.html' : name);
    const over = overlay && path.join(path.resolve(overlay), path.relative(root, file));
    if (over && file.startsWith(root) && fs.statSync(over, {throwIfNoEntry: false})?.isFile()) {
      file = over;
    }
    if (!file.startsWith(root) || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                             'Cache-Control': 'no-store'});
    response.end(fs.readFileSync(file));
  });
  await new Promise(resolve => server.listen(port, '127.0.0.1', resolve));
  return {address: `http://127.0.0.1:${server.address().port}/`, port: server.address().port,
          stop: () => new Promise(resolve => { server.close(resolve); server.closeAllConnections(); })};
}

function executable(names) {
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of names) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error(`none of ${names.join(', ')} on PATH`);
}

// The CPU ticks of a process, and the processes below one.
const ticks = pid => {
  try {
    const fields = fs.readFileSync(`/proc/${pid}/stat`, 'latin1').split(') ')[1].split(' ');
    return Number(fields[11]) + Number(fields[12]);
  } catch { return 0; }
};
function descendants(root) {
  const parents = new Map();
  for (const pid of fs.readdirSync('/proc').filter(p => /^\d+$/.test(p))) {
    try {
      parents.set(pid, fs.readFileSync(`/proc/${pid}/stat`, 'latin1').split(') ')[1].split(' ')[1]);
    } catch {}
  }
  const found = [];
  let level = [String(root)];
  while (level.length) {
    level = [...parents].filter(([, parent]) => level.includes(parent)).map(([pid]) => pid);
    found.push(...level);
  }
  return found;
}

async function launch(name, profile) {
  if (name === 'firefox') {
    return puppeteer.launch({browser: 'firefox', executablePath: executable(['firefox-esr', 'firefox']),
                             headless: true, userDataDir: profile,
                             defaultViewport: {width: 1024, height: 900}});
  }
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                `--user-data-dir=${profile}`, '--window-size=1024,900'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({executablePath: executable(['chromium', 'chromium-browser']), headless: true,
                           args, defaultViewport: {width: 1024, height: 900}});
}

// A PNG whose header says width x height, with nothing decodable behind it.
function pngHeaderOnly(width, height) {
  const png = writePng(1, 1, Buffer.from([0, 0, 0, 255]));
  png.writeUInt32BE(width, 16);
  png.writeUInt32BE(height, 20);
  return png;
}

// With `checked`, the site runs the build with the runtime's assertions, up to the session saved:
// a function that sleeps without being built for it stops the program there at once.
async function suite(name, checked = false) {
  browserName = checked ? `${name}, checked build` : name;
  pageStopped = null;
  const figures = {};
  const server = await serve(site, 0, checked ? path.join(site, 'checked') : null);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `quildot-${name}-`));
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quildot-files-'));
  const browser = await launch(name, profile);
  const chromium = name === 'chromium';
  try {
    const errors = [];
    // Each dialog is answered from `replies` (true/false for a question, text for a prompt;
    // true when none is queued) and its message noted.
    const dialogs = [];
    const replies = [];
    const openPage = async viewport => {
      const opened = await browser.newPage();
      if (viewport) await opened.setViewport(viewport);
      opened.on('pageerror', error => {
        errors.push(String(error));
        console.log(`  page error: ${error.stack || error}`);
        if (/unreachable|RuntimeError|Aborted/.test(String(error))) pageStopped = String(error);
      });
      opened.on('console', message => console.log(`  page: ${message.text()}`));
      opened.on('dialog', async dialog => {
        dialogs.push({type: dialog.type(), message: dialog.message()});
        const reply = replies.length ? replies.shift() : true;
        if (reply === false) await dialog.dismiss();
        else await dialog.accept(typeof reply === 'string' ? reply : undefined);
      });
      // Count every timer and animation frame the page asks for.
      await opened.evaluateOnNewDocument(() => {
        window.asked = {timers: 0, frames: 0};
        for (const timer of ['setTimeout', 'setInterval']) {
          const original = window[timer];
          window[timer] = function(...rest) { window.asked.timers++; return original.apply(this, rest); };
        }
        const frame = window.requestAnimationFrame;
        window.requestAnimationFrame = function(callback) {
          window.asked.frames++;
          return frame.call(this, callback);
        };
      });
      return opened;
    };
    let page = await openPage();

    const started = async () => until(() => page.evaluate(
        () => window.Module && Module.quildot && Module.quildot.stats.firstFrame >= 0 &&
              Module.quildot.mounted));
    // What the page saves (downloads) is caught as bytes instead.
    const catchDownloads = () => page.evaluate(() => {
      window.saved = [];
      QuildotPage.save = (blob, file) => blob.arrayBuffer().then(
          b => window.saved.push({name: file, bytes: Array.from(new Uint8Array(b))}));
    });
    const savedFile = async file => {
      const entry = await until(() => page.evaluate(f => window.saved.find(s => s.name === f), file));
      return entry ? Buffer.from(entry.bytes) : null;
    };
    const driveFile = file => page.evaluate(f => {
      const bytes = Module.quildot.readFile(Module.quildot.drive + '/' + f);
      return bytes ? Array.from(bytes) : null;
    }, file).then(bytes => bytes && Buffer.from(bytes));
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
    // (WebDriver BiDi knows the space bar only as the character it types.)
    const type = async keys => {
      for (const key of keys) await page.keyboard.press(key === 'Space' && !chromium ? ' ' : key);
    };
    const status = () => page.evaluate(() => {
      const line = document.getElementById('file-status');
      return {text: line.textContent, error: line.className === 'error'};
    });
    const upload = async (file, bytes) => {
      const at = path.join(scratch, file);
      fs.writeFileSync(at, bytes);
      await page.evaluate(() => { document.getElementById('file-status').textContent = ''; });
      await (await page.$('#upload')).uploadFile(at);
      // Every answer to an upload starts with the uploaded file's name.
      return until(async () => { const s = await status(); return s.text.startsWith(file) ? s : null; });
    };
    const fileButton = (file, label) => page.evaluate((f, l) => {
      for (const button of document.querySelectorAll('#file-list button')) {
        if (button.dataset.file === f && button.textContent === l) { button.click(); return true; }
      }
      return false;
    }, file, label);
    // A picture file is records of 128 bytes, each value a 16-bit number at a record's start:
    // the width, the height, then the cells row by row.
    const value = (pic, record) => pic.readInt16LE((record - 1) * 128);
    const keptCount = () => page.evaluate(() => document.querySelectorAll('#kept li').length);
    const presents = () => page.evaluate(() => Module.quildot.stats.presents);

    // The pointer paints cells 5 screen pixels apart from the top left corner (`at` is a cell's
    // pixel); the cells are read from the bytes a Save would write (the cursor covers the cell
    // it is on).
    const cellColour = async (x, y) => {
      const bytes = await page.evaluate(() => {
        const picture = Module.quildot.unsavedPicture();
        return picture && Array.from(picture);
      });
      if (!bytes) return -1;
      const pic = Buffer.from(bytes);
      return value(pic, 3 + y * value(pic, 1) + x);
    };
    const screenPoint = async (x, y) => {
      await page.evaluate(() => {
        const box = document.getElementById('screen').getBoundingClientRect();
        if (box.top < 0 || box.bottom > innerHeight) document.getElementById('screen').scrollIntoView();
      });
      const box = await (await page.$('#screen')).boundingBox();
      return [box.x + (x + 0.5) * box.width / 320, box.y + (y + 0.5) * box.height / 200];
    };
    const clickScreen = async (x, y) => page.mouse.click(...await screenPoint(x, y));
    const at = cell => 5 * cell + 2;
    const chord = async (keys) => {
      for (const key of keys) await page.keyboard.down(key);
      for (const key of [...keys].reverse()) await page.keyboard.up(key);
    };
    const button = selector => page.click(selector);
    const pressed = () => page.evaluate(() => [...document.querySelectorAll(
        '#toolbar [data-tool][aria-pressed="true"], #toolbar [data-switch][aria-pressed="true"]')]
        .map(b => b.dataset.tool || b.dataset.switch).join());
    const drag = async (from, to) => {
      await page.mouse.move(...await screenPoint(at(from[0]), at(from[1])));
      await page.mouse.down();
      await page.mouse.move(...await screenPoint(at(to[0]), at(to[1])), {steps: 4});
      await page.mouse.up();
    };
    const cellsAre = async (cells, colour) => until(async () => {
      for (const [x, y] of cells) if (await cellColour(x, y) !== colour) return false;
      return true;
    });
    let count = 0;
    let idx = null;
    // The first frames of three reloads, each checked to start the editor.
    const reloadThrice = async what => {
      const frames = [];
      for (let i = 0; i < 3; ++i) {
        await page.reload();
        check(await started(), what);
        frames.push(await page.evaluate(() => Module.quildot.stats.firstFrame));
      }
      return frames;
    };

    // The checks run in sections, each on what the one before left: a section that ends early
    // is reported and the page loaded again for the next, so the rest still run. A program that
    // stopped ends the run at once.
    const section = async (title, body) => {
      try {
        await body();
      } catch (error) {
        if (pageStopped) throw error;
        check(false, `section ${title} ended early: ${error.stack || error}`);
        replies.length = 0;
        try {
          for (const key of ['Shift', 'Control', 'Alt']) await page.keyboard.up(key);
          await page.goto(server.address);
          await started();
          await catchDownloads();
          await page.focus('#screen');
          await type(['Space']);
        } catch (again) {
          check(false, `the page did not start again after section ${title}: ${again}`);
        }
      }
    };

    await section('start', async () => {
      await page.goto(server.address);
      check(await started(), 'the page starts the editor and shows a first frame');
      // The first navigation also starts the browser's renderer; the reload below is measured too.
      figures.firstFrameColdMs = await page.evaluate(() => Module.quildot.stats.firstFrame);
      await catchDownloads();
      await page.focus('#screen');

      // The canvas shows the 6-bit palette widened to 8 bits as every display does: all 256
      // colours as the golden image's palette has them.
      const palette = Buffer.from(await page.evaluate(() => Array.from(Module.quildot.palette)));
      let wrongColours = 0;
      for (let i = 0; i < 256; ++i) {
        for (let c = 0; c < 3; ++c) {
          if (palette[4 * i + c] !== golden.palette[3 * i + c]) { wrongColours++; break; }
        }
      }
      check(wrongColours === 0, `the canvas's 256 colours are the golden image's (${wrongColours} differ)`);
      const chartOk = await page.evaluate(() => {
        const cells = document.querySelectorAll('#chart [data-colour]');
        const p = Module.quildot.palette;
        return cells.length === 256 && [...cells].every((cell, i) => cell.textContent === String(i) &&
            cell.dataset.colour === String(i) &&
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
      check(await page.evaluate(() => {
        const c = document.getElementById('screen').getBoundingClientRect();
        const b = document.getElementById('screen-box').getBoundingClientRect();
        return c.left >= b.left && c.right <= b.right && c.top >= b.top && c.bottom <= b.bottom;
      }), 'and the page shows that screen whole');
      if (off !== 0) {
        fs.writeFileSync(path.join(here, `../golden/window-session-${name.toUpperCase()}-ACTUAL.png`),
                         writePng(320, 200, shown));
      }
      const saved = await until(() => driveFile('PIC'));
      check(saved && saved.equals(expectedPic),
            `the saved PIC equals the in-process harness's (${saved ? saved.length : 0} bytes)`);
    });

    if (checked) {
      check(errors.length === 0, `no script errors${errors.length ? ': ' + errors.join('; ') : ''}`);
      return;
    }

    await section('end and restart', async () => {
      // Q ends the program; the page says so and starts it again. A cell painted after the Save
      // makes the picture one that Q throws away unsaved: a copy of it is kept.
      await type(['ArrowRight', 'q']);
      check(await until(() => page.evaluate(() => document.body.classList.contains('ended') &&
                                            document.getElementById('ended').innerText.includes(
                                                'QUILDOT has ended'))),
            'Q ends the program: "QUILDOT has ended" with a button');
      check(await until(async () => await keptCount() === 1),
            'the picture changed after its Save is kept as a copy and listed');
      const presentsBefore = await presents();
      await page.click('#restart');
      check(await until(() => page.evaluate(
                n => !document.body.classList.contains('ended') && Module.quildot.stats.presents > n,
                presentsBefore)),
            'the button starts the editor again');
    });

    await section('reloads', async () => {
      // A reload with unsaved changes asks first and keeps a copy, listed newest first, which
      // restores onto drive C byte for byte.
      await page.focus('#screen');
      await type(['Space', 'Enter', 'ArrowRight', 'ArrowDown']);
      const unsaved = await until(() => page.evaluate(() => {
        const bytes = Module.quildot.unsavedPicture();
        return bytes && Array.from(bytes);
      }));
      await until(() => page.evaluate(() => !Module.quildot.syncing));
      const asked = dialogs.length;
      await page.reload();
      check(await started(), 'the reloaded page starts the editor');
      await catchDownloads();
      check(dialogs.length === asked + 1 && dialogs[asked].type === 'beforeunload',
            'a reload with unsaved changes asks first');
      check(await until(async () => await keptCount() === 2),
            `the reload kept one more copy (${await keptCount()} listed)`);
      check(await page.evaluate(() => {
        const items = [...document.querySelectorAll('#kept li')];
        const sizes = items.map(li => {
          const thumb = li.querySelector('canvas.thumb');
          return thumb && li.textContent.includes(`${thumb.width} \u00d7 ${thumb.height}`) &&
                 `${thumb.width}x${thumb.height}`;
        });
        return sizes.join() === '25x25,12x8' && items[1].textContent.includes('the end');
      }), 'each copy is listed as a small picture with its size, and the one Q threw away says so');
      const press = selector => page.evaluate(sel => document.querySelector(sel).click(), selector);
      await press('#kept li:first-child button[data-action="restore"]');
      const restored = await until(() => driveFile('KEPT1'));
      check(unsaved && restored && restored.equals(Buffer.from(unsaved)),
            'the newest kept copy restores onto drive C as KEPT1, byte for byte the unsaved picture');
      await sleep(100);
      await press('#kept li:first-child button[data-action="download"]');
      const keptDownload = await until(() => page.evaluate(() => window.saved.length && window.saved[0]));
      check(keptDownload && Buffer.from(keptDownload.bytes).equals(restored),
            'and downloads as the same bytes');
      check(await until(() => page.evaluate(
                () => Module.quildot.names(Module.quildot.drive).includes('PIC'))),
            'after a reload drive C still holds PIC');
      await page.focus('#screen');
      await type(['Space', 'l', 'p', 'i', 'c', 'Enter']);
      // The actual-size preview with its frame (the cursor and the prompt rows differ).
      const loaded = await until(async () => differing(await canvasPixels(), 245, 5, 270, 22) === 0);
      check(loaded, 'Load of PIC after the reload shows the same picture in the preview');
      // A picture an earlier build kept in IndexedDB, as its file system wrote it there (the
      // folder's entry beside the file's), is on drive C after the reload below.
      await page.evaluate(() => new Promise(resolve => {
        const opening = indexedDB.open('/pictures', 21);
        opening.onsuccess = () => {
          const transaction = opening.result.transaction(['FILE_DATA'], 'readwrite');
          const files = transaction.objectStore('FILE_DATA');
          files.put({timestamp: new Date(), mode: 16895}, '/pictures');
          files.put({timestamp: new Date(), mode: 33188, contents: new Uint8Array([1, 0, 7])},
                    '/pictures/EARLIER');
          transaction.oncomplete = resolve;
        };
      }));
      // The first frame of a reload that nothing holds up (no question before it goes): the best
      // of three, as the machine may be busy with other work (all three are printed).
      const firstFrames = await reloadThrice('a reload of a page without unsaved changes starts the editor');
      figures.firstFrameMs = Math.min(...firstFrames);
      figures.firstFramesMs = firstFrames;
      check((await driveFile('EARLIER'))?.equals(Buffer.from([1, 0, 7])),
            'a picture an earlier build kept is on drive C');
      await catchDownloads();
      await page.focus('#screen');
      await type(['Space']);
    });

    await section('waiting', async () => {
      // Waiting costs nothing: no timer, no animation frame, almost no CPU in the renderer. (The
      // browser tidies up after the reloads for a moment first.)
      await sleep(2000);
      const content = descendants(browser.process().pid).filter(pid => {
        try {
          const command = fs.readFileSync(`/proc/${pid}/cmdline`, 'latin1');
          return chromium ? command.includes('--type=renderer') :
                            command.includes('contentproc') && /\btab\b/.test(command);
        } catch { return false; }
      });
      // The page's renderer: of the content processes the one that has worked most.
      const pids = content.length ? [content.reduce((a, b) => (ticks(a) >= ticks(b) ? a : b))] : [];
      // Five seconds of waiting, at most three times while the machine's other work lands in one.
      const askedBefore = await page.evaluate(() => ({...window.asked}));
      figures.idleRendererCpuMs = Infinity;
      for (let round = 0; round < 3 && figures.idleRendererCpuMs > 20; ++round) {
        const ticksBefore = pids.reduce((sum, pid) => sum + ticks(pid), 0);
        await sleep(5000);
        const ticksAfter = pids.reduce((sum, pid) => sum + ticks(pid), 0);
        figures.idleRendererCpuMs = Math.min(figures.idleRendererCpuMs,
                                             (ticksAfter - ticksBefore) * 1000 / 100);
      }
      const askedAfter = await page.evaluate(() => ({...window.asked}));
      check(pids.length > 0, `the page's renderer process found (of ${content.length})`);
      check(figures.idleRendererCpuMs <= 20,
            `renderer CPU over 5 s of waiting: ${figures.idleRendererCpuMs} ms (at most 20)`);
      check(askedAfter.timers === askedBefore.timers && askedAfter.frames === askedBefore.frames,
            `no timer and no animation frame asked for while waiting ` +
            `(${askedAfter.timers - askedBefore.timers} timers, ` +
            `${askedAfter.frames - askedBefore.frames} frames)`);
    });

    await section('key frames', async () => {
      // A key on the canvas, and a tap of a key on the screen, is on it before the next frame.
      await page.evaluate(() => {
        window.keyFrames = [];
        const note = event => {
          const at = event.timeStamp;
          requestAnimationFrame(() => window.keyFrames.push({
            before: Module.quildot.stats.lastPresent >= at &&
                    Module.quildot.stats.lastPresent <= performance.now(),
            latency: Module.quildot.stats.lastPresent - at,
          }));
        };
        document.getElementById('screen').addEventListener('keydown', note);
        document.getElementById('touch-keys').addEventListener('pointerdown', note);
      });
      for (let i = 0; i < 10; ++i) {
        await type([i % 2 ? 'ArrowLeft' : 'ArrowRight']);
        await sleep(30);
      }
      let frames = await until(() => page.evaluate(
          () => window.keyFrames.length >= 10 ? window.keyFrames : null));
      figures.keyToPresentMaxMs = frames ? Math.max(...frames.map(f => f.latency)) : NaN;
      check(frames && frames.every(f => f.before),
            `every key is on the canvas before the next animation frame ` +
            `(at most ${figures.keyToPresentMaxMs.toFixed(2)} ms after the key)`);
      await page.click('#show-keys');
      await page.evaluate(() => { window.keyFrames = []; });
      for (let i = 0; i < 10; ++i) {
        await page.click(`#touch-keys [data-key="${i % 2 ? 'ArrowLeft' : 'ArrowRight'}"]`);
        await sleep(30);
      }
      frames = await until(() => page.evaluate(
          () => window.keyFrames.length >= 10 ? window.keyFrames : null));
      figures.tapToPresentMaxMs = frames ? Math.max(...frames.map(f => f.latency)) : NaN;
      check(frames && frames.every(f => f.before),
            `every tap of a key on the screen is on the canvas before the next animation frame ` +
            `(at most ${figures.tapToPresentMaxMs.toFixed(2)} ms after the tap)`);
      await page.click('#show-keys');
      await page.focus('#screen');
    });

    await section('pointer', async () => {
      // The pointer paints on the canvas, as --pointer has it: a click paints a cell (5 screen
      // pixels apart from the top left corner), a drag the cells along it. A click on the chart picks
      // its colour as C, the number and Enter would, and the keys stay with the editor. The cells
      // are read from the bytes a Save would write (the cursor covers the cell it is on).
      await clickScreen(at(3), at(3));
      check(await until(async () => await cellColour(3, 3) === 15),
            'a click on the canvas paints its cell in the current colour');
      await page.mouse.move(...await screenPoint(at(3), at(7)));
      await page.mouse.down();
      await sleep(600); // held still, the mouse paints all the same: only a finger's hold picks
      for (const x of [4, 5, 7, 9]) await page.mouse.move(...await screenPoint(at(x), at(7)));
      await page.mouse.up();
      const dragged = await until(async () => {
        for (let x = 3; x <= 9; ++x) {
          if (await cellColour(x, 7) !== 15) return false;
        }
        return true;
      });
      check(dragged, 'a drag paints every cell along it, the ones it skipped over too');
      await page.evaluate(() => document.querySelector('#chart [data-colour="4"]').click());
      await clickScreen(at(5), at(3));
      check(await until(async () => await cellColour(5, 3) === 4),
            'a click on colour 4 of the chart, then on the canvas, paints in colour 4');
      count = await presents();
      await type(['ArrowRight']);
      check(await page.evaluate(() => document.activeElement.id) === 'screen' &&
            await until(async () => (await presents()) > count),
            'and the next key still reaches the editor');
      // At the colour question a click on the chart answers it, whatever was typed so far; at
      // another question the chart types nothing.
      await type(['c', '2']);
      await page.evaluate(() => document.querySelector('#chart [data-colour="14"]').click());
      await clickScreen(at(7), at(3));
      check(await until(async () => await cellColour(7, 3) === 14),
            'at the colour question a click on colour 14 answers it: the next click paints 14');
      check(await page.evaluate(() => document.querySelector('#chart .current')?.dataset.colour) === '14',
            'and the chart marks colour 14 as the current one');
      await type(['s']);
      await until(() => page.evaluate(() => Module.quildot.status?.waiting === 3));
      await page.evaluate(() => document.querySelector('#chart [data-colour="9"]').click());
      check((await status()).text.includes('waits for a command'), 'at the name question the chart picks nothing');
      await type(['Enter']);
    });

    await section('undo', async () => {
      // Undo and redo: Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z, and the two buttons, which go the keys' way
      // and leave the keys with the canvas.
      await clickScreen(at(9), at(3));
      await until(async () => await cellColour(9, 3) === 14);
      const undoSteps = [
        [() => chord(['Control', 'z']), 0, 'Ctrl+Z undoes the click'],
        [() => chord(['Control', 'y']), 14, 'Ctrl+Y redoes it'],
        [() => chord(['Control', 'z']), 0, 'Ctrl+Z undoes it again'],
        [() => chord(['Control', 'Shift', 'Z']), 14, 'Ctrl+Shift+Z redoes it'],
        [() => button('[data-action="undo"]'), 0, 'the undo button undoes it'],
        [() => button('[data-action="redo"]'), 14, 'the redo button redoes it'],
      ];
      for (const [step, colour, what] of undoSteps) {
        await step();
        check(await until(async () => await cellColour(9, 3) === colour), what);
      }
      check(await page.evaluate(() => document.activeElement.id) === 'screen',
            'after the buttons the keys are still the canvas\'s');
    });

    await section('tools', async () => {
      // The tools as buttons: the current one and the switches marked as the editor says, each
      // drawing what it draws; the choice is kept over a reload.
      // (In colour 14 whatever the sections before left.)
      await page.evaluate(() => document.querySelector('#chart [data-colour="14"]').click());
      check(await pressed() === 'pencil', `the pencil is marked at the start (${await pressed()})`);
      await button('[data-tool="line"]');
      check(await until(async () => await pressed() === 'line'), 'the line button marks the line');
      await drag([2, 10], [8, 13]);
      check(await cellsAre([[2, 10], [4, 11], [6, 12], [8, 13]], 14) && await cellColour(2, 13) === 0,
            'a drag with the line draws the line between its ends');
      await button('[data-tool="rectangle"]');
      await drag([2, 15], [5, 18]);
      check(await cellsAre([[2, 15], [5, 15], [2, 18], [5, 18], [3, 15], [2, 17]], 14) &&
            await cellColour(3, 16) === 0, 'a drag with the rectangle draws its outline');
      await button('[data-switch="filled"]');
      check(await until(async () => await pressed() === 'rectangle,filled'), 'the filled switch is marked');
      await drag([7, 15], [9, 17]);
      check(await cellsAre([[7, 15], [8, 16], [9, 17]], 14), 'a filled rectangle fills its inside too');
      await button('[data-tool="fill"]');
      await page.evaluate(() => document.querySelector('#chart [data-colour="4"]').click());
      await clickScreen(at(3), at(16));
      check(await cellsAre([[3, 16], [4, 17]], 4) && await cellColour(20, 20) === 0,
            'the fill fills the inside of the rectangle and no further');
      await button('[data-tool="pick"]');
      await clickScreen(at(2), at(10));
      check(await until(() => page.evaluate(() => Module.quildot.status.colour === 14)),
            'the pick takes the colour of the cell clicked');
      await button('[data-switch="pixel-perfect"]');
      check(await until(async () => await pressed() === 'pick,pixel-perfect,filled'),
            `pick and both switches marked (${await pressed()})`);
      await type(['s', 't', 'o', 'o', 'l', 's', 'Enter']);
      await until(async () => !(await page.evaluate(() => Module.quildot.unsavedPicture())));
      await page.reload();
      check(await started(), 'the page starts again');
      await catchDownloads();
      await page.focus('#screen');
      await type(['Space']);
      check(await until(async () => await pressed() === 'pick,pixel-perfect,filled'),
            `after the reload the same tool and switches are chosen (${await pressed()})`);
      await button('[data-tool="pencil"]');
      await button('[data-switch="pixel-perfect"]');
      await button('[data-switch="filled"]');
      check(await until(async () => await pressed() === 'pencil'), 'and the pencil is chosen again');
    });

    await section('Shift and the middle button', async () => {
      // Shift+click draws the line from the last cell painted and the middle button fills, with
      // the pencil: the cells the line and the fill tools paint there, one undo step each.
      const picture = () => page.evaluate(() => String(Module.quildot.unsavedPicture()));
      const changed = async act => {
        const before = await picture();
        await act();
        return until(async () => { const now = await picture(); return now !== before && now; });
      };
      const undone = async to => {
        await chord(['Control', 'z']);
        return until(async () => await picture() === to);
      };
      const pick = colour => page.evaluate(c => document.querySelector(`#chart [data-colour="${c}"]`).click(), colour);
      await pick(4);
      const dot = await changed(() => clickScreen(at(2), at(2)));
      await page.keyboard.down('Shift');
      const shiftLine = await changed(() => clickScreen(at(9), at(6)));
      await page.keyboard.up('Shift');
      const lineUndone = await undone(dot);
      await button('[data-tool="line"]');
      await until(async () => await pressed() === 'line');
      const toolLine = await changed(() => drag([2, 2], [9, 6]));
      check(dot && shiftLine && lineUndone && shiftLine === toolLine && await cellColour(9, 6) === 4,
            'a Shift+click with the pencil draws the line from the last cell painted, as the line tool draws it');
      await button('[data-tool="pencil"]');
      await pick(9);
      const middleFill = await changed(async () => page.mouse.click(...await screenPoint(at(20), at(20)), {button: 'middle'}));
      const fillUndone = await undone(toolLine);
      await button('[data-tool="fill"]');
      await until(async () => await pressed() === 'fill');
      const toolFill = await changed(() => clickScreen(at(20), at(20)));
      check(middleFill && fillUndone && middleFill === toolFill && await cellColour(20, 20) === 9 &&
            await cellColour(2, 2) === 4, 'a middle click with the pencil fills as the fill tool does');
      await button('[data-tool="pencil"]');
      await until(async () => await pressed() === 'pencil');
    });

    await section('exact editor', async () => {
      // The exact editor: no pointer.
      // The switch reloads the page.
      const switchExact = async what => {
        await page.evaluate(() => document.getElementById('exact').click());
        await page.waitForNavigation().catch(() => {});
        check(await started(), what);
        await catchDownloads();
        await page.focus('#screen');
        await type(['Space']);
      };
      await switchExact('the switch to the exact editor starts it again');
      // Enter after the click draws a frame (draw mode) once the click before it was handled.
      const beforeClick = await presents();
      await clickScreen(at(3), at(3));
      await type(['Enter']);
      await until(async () => (await presents()) > beforeClick);
      check(!(await page.evaluate(() => Module.quildot.unsavedPicture())),
            'in the exact editor a click paints nothing');
      await switchExact('and the switch back starts the editor with the pointer');
    });

    await section('full screen', async () => {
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
    });

    await section('uploads and downloads', async () => {
      // PNG uploads: mapped by quildot-pic's import rules, the nearest colours on request, the
      // size read from the header before anything is decoded.
      const colours = [[170, 0, 0], [255, 255, 85], [0, 0, 0], [255, 255, 255], [85, 255, 85],
                       [0, 0, 170]];
      const indices = [4, 14, 0, 15, 10, 1];
      const tiny = Buffer.alloc(3 * 2 * 4);
      colours.forEach((c, i) => tiny.set([...c, 255], i * 4));
      let result = await upload('tiny.png', writePng(3, 2, tiny));
      check(result && result.text.includes('is now TINY'), 'a PNG upload becomes the picture file TINY');
      const tinyPic = await driveFile('TINY');
      const cellsOk = indices.every((index, i) => value(tinyPic, 3 * Math.floor(i / 3) + (i % 3) + 3) === index);
      check(tinyPic && tinyPic.length === 7 * 128 + 2 && value(tinyPic, 1) === 2 &&
            value(tinyPic, 2) === 3 && cellsOk,
            'TINY holds the size 3 x 2 and the colour numbers of the pixels');
      // A colour outside the palette is refused, with the reason, or takes the nearest colour.
      const odd = Buffer.from(tiny);
      odd.set([1, 2, 3, 255], 8);
      result = await upload('odd.png', writePng(3, 2, odd));
      check(result && result.error && result.text.includes('#010203'),
            'a PNG with a colour outside the palette is refused on the page');
      await page.evaluate(() => document.getElementById('nearest').click());
      result = await upload('odd.png', writePng(3, 2, odd));
      const oddPic = await driveFile('ODD');
      check(result && !result.error && oddPic && value(oddPic, 5) === 0,
            'with the nearest colour chosen it is taken, #010203 as colour 0');
      await page.evaluate(() => document.getElementById('nearest').click());
      // An upload onto an existing name asks; a no leaves the picture as it was.
      const tinyBefore = await driveFile('TINY');
      const asks = dialogs.length;
      replies.push(false);
      result = await upload('tiny.png', writePng(3, 2, odd));
      check(dialogs.length === asks + 1 && dialogs[asks].type === 'confirm' &&
            dialogs[asks].message.includes('TINY') && (await driveFile('TINY')).equals(tinyBefore),
            'an upload onto an existing name asks first, and a no keeps the picture');
      // 20000 x 20000 pixels: refused from the header at once, nothing decoded.
      const heapBefore = chromium ? await page.evaluate(() => performance.memory.usedJSHeapSize) : 0;
      const startedAt = Date.now();
      result = await upload('huge.png', pngHeaderOnly(20000, 20000));
      const refusedMs = Date.now() - startedAt;
      const heapAfter = chromium ? await page.evaluate(() => performance.memory.usedJSHeapSize) : 0;
      check(result && result.error && result.text.includes('20000 x 20000') && refusedMs < 2000 &&
            heapAfter - heapBefore < 16e6,
            `a 20000 x 20000 PNG is refused at once (${refusedMs} ms` +
            (chromium ? `, heap ${((heapAfter - heapBefore) / 1e6).toFixed(1)} MB more)` : ')'));
      // A picture file larger than any picture is refused before it is read.
      result = await upload('big.pic', Buffer.alloc(4 * 1024 * 1024 + 1));
      check(result && result.error && !(await driveFile('BIG.PIC')),
            'a picture file of more than 4 MiB is refused');

      // PNG downloads are indexed with the whole palette; colour 0 transparent on request.
      for (const [label, scale, file] of [['PNG \u00d71', 1, 'PIC.png'], ['PNG \u00d78', 8, 'PIC-x8.png']]) {
        await fileButton('PIC', label);
        const bytes = await savedFile(file);
        let ok = false;
        if (bytes) {
          const png = readPng(bytes);
          ok = png.colour === 3 && png.palette.length === 768 && !png.alphas &&
               png.width === 12 * scale && png.height === 8 * scale;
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
        check(ok, `PIC downloads as ${file}, indexed, ${12 * scale} x ${8 * scale}, in the picture's colours`);
      }
      await page.evaluate(() => document.getElementById('transparent').click());
      await page.evaluate(() => { window.saved = []; });
      await fileButton('PIC', 'PNG \u00d71');
      const clear = await savedFile('PIC.png');
      const clearPng = clear && readPng(clear);
      check(clearPng && clearPng.alphas && clearPng.alphas.length === 1 && clearPng.alphas[0] === 0,
            'with colour 0 transparent the PNG says so');
      await page.evaluate(() => document.getElementById('transparent').click());

      // Colour numbers survive the round trip, 16 and 31 (the colours of 0 and 15) included, at
      // actual size and eight times as large.
      await page.focus('#screen');
      await type(['n', 'c', '1', '6', 'Enter', 'Enter', 'ArrowRight', 'c', '3', '1', 'Enter',
                  'ArrowRight', 'Enter', 's', 'i', 'd', 'x', 'Enter']);
      // Saved once the editor has nothing unsaved and the file has its cells.
      await until(async () => {
        const bytes = await driveFile('IDX');
        const same = bytes && idx && bytes.equals(idx) && bytes.length > 2 * 128 &&
            !(await page.evaluate(() => Module.quildot.unsavedPicture()));
        idx = bytes;
        return same;
      });
      await page.evaluate(() => { window.saved = []; });
      await fileButton('IDX', 'PNG \u00d71');
      await fileButton('IDX', 'PNG \u00d78');
      const idx1 = await savedFile('IDX.png');
      const idx8 = await savedFile('IDX-x8.png');
      await upload('idx1.png', idx1 || Buffer.alloc(0));
      await upload('idx8.png', idx8 || Buffer.alloc(0));
      const back1 = await driveFile('IDX1');
      const back8 = await driveFile('IDX8');
      const cellValues = pic => Array.from({length: pic.length / 128 - 2}, (_, i) => value(pic, i + 3));
      check(idx && cellValues(idx).includes(16) && cellValues(idx).includes(31),
            'the picture IDX holds colours 16 and 31');
      check(idx && back1 && back1.equals(idx), 'IDX.png uploads again as the same picture, byte for byte');
      check(idx && back8 && back8.equals(idx), 'IDX-x8.png too, each 8 x 8 square one cell');
    });

    await section('drive C', async () => {
      // Drive C: rename (asking before it replaces), delete (asking first), drop onto the page.
      replies.push('named');
      await fileButton('IDX8', 'rename');
      check(await until(async () => !(await driveFile('IDX8')) && (await driveFile('NAMED'))?.equals(idx)),
            'rename makes IDX8 the picture NAMED');
      replies.push(false);
      await fileButton('NAMED', 'delete');
      check(await driveFile('NAMED'), 'a delete answered no keeps the picture');
      replies.push(true);
      await fileButton('NAMED', 'delete');
      check(await until(async () => !(await driveFile('NAMED'))), 'a delete answered yes removes it');
      await page.evaluate(bytes => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([new Uint8Array(bytes)], 'dropped.pic'));
        document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true,
                                                           cancelable: true}));
      }, Array.from(idx || []));
      check(await until(async () => (await driveFile('DROPPED.PIC'))?.equals(idx)),
            'a picture file dropped onto the page is on drive C');
    });

    await section('beep, break and kept keys', async () => {
      // Up at a question beeps: WebAudio plays the tone and sleeps again when it has ended.
      await page.focus('#screen');
      const beeps = await page.evaluate(() => Module.quildot.stats.beeps);
      await type(['c', 'ArrowUp']);
      check(await until(() => page.evaluate(n => Module.quildot.stats.beeps === n + 1, beeps)),
            'Up at a question beeps once');
      check(await until(() => page.evaluate(
                () => Module.quildot.audio && Module.quildot.audio.state === 'suspended'), 3000),
            'the sound stops and the audio context sleeps after the tone');

      // Ctrl+Alt+C is the break key: the question ends with "*Break*", then one key ends the
      // program.
      const beforeBreak = await presents();
      await page.keyboard.down('Control');
      await page.keyboard.down('Alt');
      await page.keyboard.press('c');
      await page.keyboard.up('Alt');
      await page.keyboard.up('Control');
      await until(async () => (await presents()) > beforeBreak); // "*Break*" is shown
      const waiting = await page.evaluate(() => !document.body.classList.contains('ended'));
      await type(['x']);
      check(waiting && await until(() => page.evaluate(() => document.body.classList.contains('ended'))),
            'Ctrl+Alt+C at a question breaks; the program waits for a key and then ends');

      // Keys that would leave the page are kept from the browser while the canvas has focus.
      const keptFromBrowser = await page.evaluate(() => [['Backspace', 'Backspace', false],
                                                         ['F5', 'F5', false],
                                                         ['KeyW', 'w', true]].map(([code, key, ctrlKey]) => {
        const event = new KeyboardEvent('keydown', {code, key, ctrlKey, bubbles: true, cancelable: true});
        document.getElementById('screen').dispatchEvent(event);
        return event.defaultPrevented;
      }));
      check(keptFromBrowser.every(Boolean), 'Backspace, F5 and Ctrl+W on the canvas are kept from the browser');
    });

    await section('phone', async () => {
      // A phone, 390 x 844: nothing wider than the screen, the keys on the screen shown where the
      // pointer is a finger, and what they type paints the cells the keyboard's keys paint.
      await page.close();
      page = await openPage(chromium ? {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true,
                                        hasTouch: true} : {width: 390, height: 844});
      await page.goto(server.address);
      check(await started(), 'the page starts at 390 x 844');
      // (What a box clips or scrolls, the enlarged picture and the strip of colours, is not wider.)
      const widest = await page.evaluate(() => Math.max(document.documentElement.scrollWidth,
          ...[...document.querySelectorAll('body *')].filter(e => {
            for (let up = e.parentElement; up; up = up.parentElement) {
              if (getComputedStyle(up).overflowX !== 'visible') return false;
            }
            return true;
          }).map(e => e.getBoundingClientRect().right)));
      check(widest <= 390, `nothing on the page is wider than 390 px (widest ${widest.toFixed(1)})`);
      const keysShown = () => page.evaluate(
          () => getComputedStyle(document.getElementById('touch-keys')).display !== 'none');
      if (chromium) check(await keysShown(), 'the keys on the screen show on a touch screen');
      if (!(await keysShown())) await page.click('#show-keys');
      const painting = ['Space', 'Enter', 'ArrowRight', 'ArrowRight', 'ArrowDown', 'KeyC', 'Digit4',
                        'Enter', 'ArrowLeft', 'Enter'];
      const tap = async code => {
        const key = await page.$(`#touch-keys [data-key="${code}"]`);
        await key.evaluate(k => k.scrollIntoView({block: 'nearest'}));
        const box = await key.boundingBox();
        const x = box.x + box.width / 2, y = box.y + box.height / 2;
        if (chromium) await page.touchscreen.tap(x, y);
        else await page.mouse.click(x, y);
      };
      count = await presents();
      for (const code of painting) {
        await tap(code);
        await until(async () => (await presents()) > count, 1000);
        count = await presents();
      }
      await sleep(200);
      const byTouch = await canvasPixels();
      await tap('KeyQ');
      await until(() => page.evaluate(() => document.body.classList.contains('ended')));
      count = await presents();
      await page.click('#restart');
      await until(async () => (await presents()) > count);
      await page.focus('#screen');
      await type(['Space', 'Enter', 'ArrowRight', 'ArrowRight', 'ArrowDown', 'c', '4', 'Enter',
                  'ArrowLeft', 'Enter']);
      const byKeys = await until(async () => {
        const pixels = await canvasPixels();
        return pixels.equals(byTouch) ? pixels : null;
      });
      check(byKeys !== null && differing(byTouch, 5, 5, 155, 155) > 0,
            'the keys on the screen paint the same cells as the keyboard');

      // The picture's cells large enough for a finger, the whole canvas of the picture in view.
      const view = () => page.evaluate(() => {
        const c = document.getElementById('screen').getBoundingClientRect();
        const b = document.getElementById('screen-box').getBoundingClientRect();
        return {cell: c.width * 5 / 320, left: c.left, top: c.top, right: c.right, bottom: c.bottom,
                box: {left: b.left, top: b.top, right: b.right, bottom: b.bottom}};
      });
      let shownAt = await view();
      check(shownAt.cell >= 12 && shownAt.left >= shownAt.box.left - 0.5 &&
            shownAt.left + 126 * shownAt.cell / 5 <= shownAt.box.right + 0.5,
            `a cell of the 25 x 25 picture is ${shownAt.cell.toFixed(1)} CSS px (at least 12), ` +
            'its 25 columns all in view');

      // Two fingers pinch the picture larger and move it, and paint nothing. (Chromium's touch
      // screen, and the pointer events a touch screen sends in Firefox.)
      const cdp = chromium ? await page.createCDPSession() : null;
      const twoFingers = async frames => {
        const send = async (type, points) => {
          if (chromium) {
            await cdp.send('Input.dispatchTouchEvent',
                           {type, touchPoints: points.map(([x, y], id) => ({x, y, id}))});
            return;
          }
          await page.evaluate((type, points) => {
            const kinds = {touchStart: 'pointerdown', touchMove: 'pointermove', touchEnd: 'pointerup'};
            points.forEach(([x, y], id) => {
              if (type === 'touchStart' && id < points.length - 1) return;
              const target = document.elementFromPoint(x, y) || document.body;
              target.dispatchEvent(new PointerEvent(kinds[type], {
                pointerId: 20 + id, pointerType: 'touch', isPrimary: id === 0, clientX: x,
                clientY: y, button: type === 'touchMove' ? -1 : 0, bubbles: true, cancelable: true,
                composed: true}));
            });
          }, type, points);
        };
        await send('touchStart', [frames[0][0]]);
        await send('touchStart', frames[0]);
        for (const frame of frames.slice(1)) await send('touchMove', frame);
        await send(chromium ? 'touchEnd' : 'touchEnd', chromium ? [] : frames[frames.length - 1]);
      };
      const unsavedBefore = await page.evaluate(() => Array.from(Module.quildot.unsavedPicture() || []).join());
      const cx = (shownAt.box.left + shownAt.box.right) / 2, cy = (shownAt.box.top + shownAt.box.bottom) / 2;
      await twoFingers([[[cx - 30, cy], [cx + 30, cy]], [[cx - 45, cy], [cx + 45, cy]],
                        [[cx - 60, cy], [cx + 60, cy]]]);
      const pinched = await until(async () => {
        const v = await view();
        return Math.abs(v.cell / shownAt.cell - 2) < 0.1 ? v : null;
      });
      check(pinched, `two fingers spread to twice their distance show the cells twice as large ` +
                     `(${((await view()).cell / shownAt.cell).toFixed(2)} times)`);
      shownAt = await view();
      await twoFingers([[[cx - 40, cy], [cx + 40, cy]], [[cx - 65, cy - 15], [cx + 15, cy - 15]],
                        [[cx - 90, cy - 30], [cx - 10, cy - 30]]]);
      const panned = await until(async () => {
        const v = await view();
        return Math.abs(v.left - shownAt.left + 50) < 2 && Math.abs(v.top - shownAt.top + 30) < 2 ? v : null;
      });
      check(panned, 'and moved together they move the picture with them');
      check(await page.evaluate(() => Array.from(Module.quildot.unsavedPicture() || []).join()) ===
            unsavedBefore, 'the two fingers painted nothing');
      await page.click('[data-action="whole"]');
      const whole = await until(async () => {
        const v = await view();
        return v.left >= v.box.left - 0.5 && v.right <= v.box.right + 0.5 && v.top >= v.box.top - 0.5 &&
               v.bottom <= v.box.bottom + 0.5 ? v : null;
      });
      check(whole, 'the whole-screen button shows the whole screen again');
      await page.click('[data-action="whole"]');
      check(await until(async () => (await view()).cell >= 12), 'and a second press the picture large');

      // A finger on the canvas: a tap paints its cell and a drag its line, as the mouse does; held
      // still (give or take a pixel) for half a second it picks the cell's colour instead, and
      // that touch paints nothing, not even where it moves afterwards.
      if (chromium) {
        const finger = page.touchscreen;
        const chartColour = n => page.evaluate(
            c => document.querySelector(`#chart [data-colour="${c}"]`).click(), n);
        await chartColour(9);
        await finger.tap(...await screenPoint(at(10), at(10)));
        check(await until(async () => await cellColour(10, 10) === 9), 'a tap paints its cell');
        await finger.touchStart(...await screenPoint(at(4), at(12)));
        for (const x of [5, 7, 8]) await finger.touchMove(...await screenPoint(at(x), at(12)));
        await finger.touchEnd();
        const fingerDragged = await until(async () => {
          for (let x = 4; x <= 8; ++x) {
            if (await cellColour(x, 12) !== 9) return false;
          }
          return true;
        });
        check(fingerDragged, 'a drag of a finger paints every cell along it');
        await chartColour(20);
        await finger.touchStart(...await screenPoint(at(10), at(10)));
        await sleep(150);
        await finger.touchMove(...await screenPoint(at(10) + 1, at(10) + 1));
        await sleep(550);
        for (const x of [11, 12, 13]) await finger.touchMove(...await screenPoint(at(x), at(10)));
        await finger.touchEnd();
        await finger.tap(...await screenPoint(at(14), at(14)));
        check(await until(async () => await cellColour(14, 14) === 9),
              'a finger held still on a cell picks its colour (the next tap paints colour 9)');
        const untouched = [await cellColour(10, 10)];
        for (let x = 11; x <= 13; ++x) untouched.push(await cellColour(x, 10));
        check(untouched.join() === '9,0,0,0',
              `and that touch paints nothing, where it was held nor where it moved (${untouched})`);
      }

      // At each question the page's field has the focus (numbers at C and G, a name at S and L),
      // and what is typed into it answers the question as typed keys would.
      const fieldFocused = mode => until(() => page.evaluate(
          m => document.activeElement.id === 'answer' && document.activeElement.inputMode === m, mode));
      const waitingFor = n => until(() => page.evaluate(w => Module.quildot.status?.waiting === w &&
                                                               !Module.quildot.events.length, n));
      await waitingFor(1);
      await tap('KeyC');
      check(await fieldFocused('numeric'), 'at C the field has the focus, for numbers');
      await page.keyboard.type('4');
      await page.keyboard.press('Enter');
      check(await until(() => page.evaluate(() => Module.quildot.status.colour === 4 &&
                                                  document.activeElement.id !== 'answer')),
            'colour 4 typed into it is the colour, and the field gives the focus back');
      await waitingFor(1);
      await tap('KeyG');
      check(await fieldFocused('numeric'), 'at G the field has the focus, for numbers');
      await page.keyboard.type('12');
      await page.keyboard.press('Enter');
      await page.keyboard.type('8');
      await page.keyboard.press('Enter');
      check(await until(() => page.evaluate(() => Module.quildot.pictureSize() === 12 * 256 + 8)),
            'width 12 and height 8 typed into it make a 12 x 8 picture');
      check(await until(async () => (await view()).cell > shownAt.cell * 1.2),
            'whose cells are shown larger still');
      await waitingFor(1);
      await tap('ArrowRight');
      await tap('Enter');
      await tap('ArrowRight');
      await tap('Enter');
      await waitingFor(1);
      await tap('KeyS');
      check(await fieldFocused('text'), 'at S the field has the focus, for a name');
      await page.keyboard.type('heart');
      await page.keyboard.press('Enter');
      const heart = await until(() => driveFile('HEART'));
      check(heart && value(heart, 1) === 8 && value(heart, 2) === 12 && value(heart, 5) === 4,
            'the name heart typed into it saves the picture as HEART');
      await waitingFor(1);
      await tap('KeyL');
      check(await fieldFocused('text'), 'at L the field has the focus, for a name');
      await page.keyboard.type('heart');
      await page.keyboard.press('Enter');
      check(await waitingFor(1) && await page.evaluate(() => document.activeElement.id !== 'answer'),
            'and heart loads');

      // Sideways the keys stand beside the picture, every one on the screen.
      await page.setViewport(chromium ? {width: 844, height: 390, deviceScaleFactor: 3, isMobile: true,
                                         hasTouch: true} : {width: 844, height: 390});
      if (!(await keysShown())) await page.click('#show-keys');
      const sideways = await until(() => page.evaluate(() => {
        const box = document.getElementById('screen-box').getBoundingClientRect();
        return [...document.querySelectorAll('#touch-keys button')].every(b => {
          const r = b.getBoundingClientRect();
          return r.width > 0 && r.left >= box.right - 1 && r.right <= innerWidth && r.top >= 0 &&
                 r.bottom <= innerHeight;
        });
      }));
      check(sideways, 'at 844 x 390 every key on the screen is beside the picture and on the screen');
      await page.setViewport(chromium ? {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true,
                                         hasTouch: true} : {width: 390, height: 844});

      // A picture left unsaved is offered back after a reload, as a small picture with its size:
      // its button puts it on drive C and loads it.
      await clickScreen(at(3), at(3));
      const left = await until(() => page.evaluate(() => {
        const bytes = Module.quildot.unsavedPicture();
        return bytes && Array.from(bytes);
      }));
      await until(() => page.evaluate(() => !Module.quildot.syncing));
      await page.reload();
      check(await started(), 'the phone\'s page starts again');
      const offered = await until(() => page.evaluate(() => {
        const line = document.getElementById('offer');
        const thumb = line.querySelector('canvas');
        return !line.hidden && line.textContent.includes('12 \u00d7 8') && thumb.width === 12 &&
               thumb.height === 8;
      }));
      check(offered, 'the line above the picture offers the copy kept as the page went, 12 x 8');
      const keptNames = await page.evaluate(() => Module.quildot.names(Module.quildot.drive));
      await page.focus('#screen');
      await type(['Space']);
      await waitingFor(1);
      await page.click('#offer [data-action="take-back"]');
      const takenAs = `KEPT${[1, 2, 3, 4, 5].find(n => !keptNames.includes(`KEPT${n}`))}`;
      const taken = await until(() => driveFile(takenAs));
      check(taken && left && taken.equals(Buffer.from(left)),
            `its button puts it on drive C as ${takenAs}, byte for byte`);
      check(await until(async () => {
        const pixels = await canvasPixels();
        const p = await page.evaluate(() => Array.from(Module.quildot.palette.subarray(16, 20)));
        const i = (13 * 320 + 253) * 4;
        return pixels[i] === p[0] && pixels[i + 1] === p[1] && pixels[i + 2] === p[2];
      }), 'and loads it: the cell painted before the reload is in the preview again');
      check(await page.evaluate(() => document.getElementById('offer').hidden), 'the offer is gone');
    });

    await section('service worker', async () => {
      // Installable, and usable with the server gone: the service worker serves the build.
      check(await until(() => page.evaluate(() => navigator.serviceWorker.controller !== null), 10000),
            'the service worker controls the page');
      if (chromium) {
        const session = await page.createCDPSession();
        const {installabilityErrors} = await session.send('Page.getInstallabilityErrors');
        check(installabilityErrors.length === 0,
              `Chromium finds the page installable (${JSON.stringify(installabilityErrors)})`);
        const manifest = await session.send('Page.getAppManifest');
        check(manifest.errors.length === 0, 'the manifest has no error');
      }
      await page.focus('#screen');
      await type(['n']);
      await server.stop();
      const offlineFrames = await reloadThrice('with the server stopped the page starts from the service worker');
      figures.firstFrameOfflineMs = Math.min(...offlineFrames);
      figures.firstFramesOfflineMs = offlineFrames;
      count = await presents();
      await page.focus('#screen');
      await type(['Space']);
      check(await until(async () => (await presents()) > count), 'and the editor takes keys');

      // A new build: another page.js, so another service worker, which takes over with the new
      // files in a cache of its own and drops the old one.
      const newBuild = fs.mkdtempSync(path.join(os.tmpdir(), 'quildot-build-'));
      fs.cpSync(site, newBuild, {recursive: true});
      fs.appendFileSync(path.join(newBuild, 'page.js'), '\n/* the next build */\n');
      execFileSync('cmake', [`-DSITE=${newBuild}`, `-DTEMPLATE=${path.join(here, '../../web/sw.js')}`,
                             '-P', path.join(here, '../../web/service-worker.cmake')]);
      const cachesBefore = await page.evaluate(() => caches.keys());
      const updated = await serve(newBuild, server.port);
      try {
        await page.focus('#screen');
        await type(['n']);
        await page.reload();
        await started();
        const caches = await until(async () => {
          const names = await page.evaluate(() => caches.keys());
          return names.length === 1 && names[0] !== cachesBefore[0] ? names : null;
        }, 10000);
        await page.reload();
        await started();
        const served = await page.evaluate(() => fetch('page.js').then(r => r.text()));
        check(cachesBefore.length === 1 && caches && served.includes('the next build'),
              'a new build replaces the cached one whole: one cache, of the new files');
      } finally {
        await updated.stop();
        fs.rmSync(newBuild, {recursive: true, force: true});
      }
    });

    // (A figure that a section ended before measuring is NaN.)
    const ms = figure => Number(figure ?? NaN).toFixed(1);
    check(errors.length === 0, `no script errors${errors.length ? ': ' + errors.join('; ') : ''}`);
    check(figures.firstFrameMs <= 150,
          `first frame ${ms(figures.firstFrameMs)} ms after navigation (at most 150; ` +
          `${ms(figures.firstFrameColdMs)} ms on the browser's first navigation)`);
    check(figures.firstFrameOfflineMs <= 150,
          `first frame ${ms(figures.firstFrameOfflineMs)} ms offline, from the service worker ` +
          `(at most 150)`);
  } finally {
    await browser.close();
    await server.stop().catch(() => {});
    fs.rmSync(profile, {recursive: true, force: true});
    fs.rmSync(scratch, {recursive: true, force: true});
  }
  console.log(`figures [${name}]`, JSON.stringify(figures));
}

for (const [name, checked] of [[browsers[0], true], ...browsers.map(b => [b, false])]) {
  try {
    await suite(name, checked);
  } catch (error) {
    check(false, `the run ended early: ${error.stack || error}`);
  }
  // The site's own build would only hang where the checked one stopped.
  if (checked && pageStopped) {
    console.log('The program stopped in the checked build: a function on the stack above (one ' +
                'that waits for a key) is not marked "May sleep" where it is defined.');
    process.exit(1);
  }
}
browserName = 'site';
check(gzipBytes <= 80 * 1024,
      `every file served (page, styles, scripts, wasm, worker, manifest, icons): ${gzipBytes} bytes ` +
      `gzip -9 (at most ${80 * 1024})`);
console.log('figures', JSON.stringify({downloadGzipBytes: gzipBytes}));
process.exit(failures ? 1 : 0);
