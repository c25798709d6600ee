// The overlay page as OBS loads it, from the application's real overlay server: grid placement, persistent and
// timed images, a sound clip, the chroma key on a generated image and on an animated GIF, and reconnecting
// after a restart.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchBrowser } from '../lib/browser.mjs';
import { startHost } from '../lib/host.mjs';

let browser;
let scratch;
before(async () => {
  browser = await launchBrowser();
  scratch = mkdtempSync(join(tmpdir(), 'quorvane-overlay-e2e-'));
});
after(async () => {
  await browser?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// 200 × 100: the left half pure green, the right half pure red.
const SPLIT_SVG =
  '<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">' +
  '<rect x="0" y="0" width="100" height="100" fill="#00ff00"/>' +
  '<rect x="100" y="0" width="100" height="100" fill="#ff0000"/></svg>';

// A quarter second of 8-bit mono silence.
function silentWav() {
  const samples = 2000;
  const b = Buffer.alloc(44 + samples, 128);
  b.write('RIFF', 0);
  b.writeUInt32LE(36 + samples, 4);
  b.write('WAVEfmt ', 8);
  b.writeUInt32LE(16, 16);
  b.writeUInt16LE(1, 20);
  b.writeUInt16LE(1, 22);
  b.writeUInt32LE(8000, 24);
  b.writeUInt32LE(8000, 28);
  b.writeUInt16LE(1, 32);
  b.writeUInt16LE(8, 34);
  b.write('data', 36);
  b.writeUInt32LE(samples, 40);
  return b;
}

async function importFile(host, name, bytes) {
  const path = join(scratch, name);
  writeFileSync(path, bytes);
  return host.call('import_media', { path, name: null });
}

// A page on the overlay server only, recording every media play() it starts.
async function openOverlay(host) {
  const context = await browser.newContext({ viewport: { width: 1600, height: 900 } });
  context.setDefaultTimeout(15_000);
  await context.route((url) => url.origin !== host.overlayOrigin, (route) => route.abort());
  await context.addInitScript(() => {
    window.__plays = [];
    const play = HTMLMediaElement.prototype.play;
    HTMLMediaElement.prototype.play = function () {
      window.__plays.push({ tag: this.tagName, src: this.src, volume: this.volume, muted: this.muted });
      return play.call(this);
    };
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(host.overlayOrigin + '/');
  await page.locator('body.show-hint').waitFor({ state: 'attached' });
  return { context, page, errors };
}

// Pushes until a page receives it (the page subscribes right after its socket opened).
async function push(host, payload) {
  const pages = await host.pushOverlay(JSON.stringify(payload));
  assert.equal(pages, 1, 'one overlay page is connected');
}

function slotBox(page, selector) {
  return page.locator(selector).evaluate((el) => ({
    left: parseFloat(el.style.left),
    top: parseFloat(el.style.top),
    width: parseFloat(el.style.width),
    height: parseFloat(el.style.height),
  }));
}

function near(actual, expected, message) {
  for (const key of Object.keys(expected)) {
    assert.ok(Math.abs(actual[key] - expected[key]) < 0.01, `${message}: ${key} ${actual[key]} ≠ ${expected[key]}`);
  }
}

test('the overlay page places slots on the 16×9 grid and keeps persistent images until replaced', async () => {
  const host = await startHost();
  let context;
  try {
    const clip = await importFile(host, 'split.svg', SPLIT_SVG);
    const url = `/media/${clip.fileName}`;
    const opened = await openOverlay(host);
    context = opened.context;
    const { page } = opened;
    assert.equal(await page.title(), 'Quorvane Overlay');
    assert.equal(await page.locator('#hint').textContent(), 'Quorvane overlay connected');

    const col = 100 / 16;
    const row = 100 / 9;
    const cases = [
      { grid: {}, box: { left: 0, top: 0, width: 8 * col, height: 5 * row } },
      {
        grid: { gridX: 4, gridY: 2, gridW: 8, gridH: 5 },
        box: { left: 4 * col, top: 2 * row, width: 8 * col, height: 5 * row },
      },
      { grid: { gridW: 0, gridH: 0 }, box: { left: 0, top: 0, width: 8 * col, height: 5 * row } },
      { grid: { gridW: 20, gridH: 12 }, box: { left: 0, top: 0, width: 100, height: 100 } },
      { grid: { gridX: 12, gridW: 8 }, box: { left: 8 * col, top: 0, width: 8 * col, height: 5 * row } },
      { grid: { gridY: -3, gridX: 15, gridW: 1, gridH: 1 }, box: { left: 15 * col, top: 0, width: col, height: row } },
      {
        grid: { gridX: '3', gridY: 'x', gridW: '2', gridH: 9 },
        box: { left: 3 * col, top: 0, width: 2 * col, height: 100 },
      },
    ];
    for (const [i, { grid, box }] of cases.entries()) {
      await push(host, { id: '', name: `case ${i}`, mediaType: 'image', url, durationMs: 60_000, ...grid });
      await page.locator('#stage .slot').nth(i).waitFor({ state: 'attached' });
      near(await slotBox(page, `#stage .slot >> nth=${i}`), box, JSON.stringify(grid));
    }
    // Later alerts lie above earlier ones, each in a slot of its own; the name is text, never markup.
    await push(host, { name: '<img src=x onerror="window.__owned=1">', mediaType: 'image', url, durationMs: 60_000 });
    const last = page.locator('#stage .slot').nth(cases.length).locator('img');
    await last.waitFor({ state: 'attached' });
    assert.equal(await last.getAttribute('alt'), '<img src=x onerror="window.__owned=1">');
    await last.and(page.locator('.show')).waitFor();
    assert.equal(await page.locator('#stage img').count(), cases.length + 1);
    assert.equal(await page.evaluate(() => window.__owned), undefined);

    // Persistent: replaced in place, then removed by a timed image of the same id.
    const logo = { id: 'logo', name: 'Logo', mediaType: 'image', url, alwaysShow: true };
    await push(host, { ...logo, gridX: 0, gridW: 4, gridH: 2 });
    await page.locator('#persist-logo img.show').waitFor();
    await push(host, { ...logo, gridX: 6, gridW: 4, gridH: 2 });
    await page.waitForFunction(() => document.getElementById('persist-logo')?.style.left === '37.5%');
    assert.equal(await page.locator('#persist .slot').count(), 1);
    assert.equal(await page.locator('#persist-logo img').count(), 1);

    const before = await page.locator('#stage .slot').count();
    await push(host, { ...logo, alwaysShow: false, durationMs: 200 });
    await page.locator('#persist .slot').waitFor({ state: 'detached' });
    await page.waitForFunction((n) => document.querySelectorAll('#stage .slot').length === n + 1, before);
    // 200 ms counts as 500, then a 280 ms fade.
    await page.waitForFunction((n) => document.querySelectorAll('#stage .slot').length === n, before, {
      timeout: 3000,
    });
    assert.deepEqual(opened.errors, []);
  } finally {
    await context?.close();
    await host.stop();
  }
});

test('a sound clip plays without a slot, and a chroma key makes the key colour transparent', async () => {
  const host = await startHost();
  let context;
  try {
    const sound = await importFile(host, 'horn.wav', silentWav());
    const image = await importFile(host, 'split.svg', SPLIT_SVG);
    const opened = await openOverlay(host);
    context = opened.context;
    const { page } = opened;

    // The real road: test_media pushes the stored clip (volume 80 → 0.8).
    await host.call('test_media', { id: sound.id });
    await page.waitForFunction(() => window.__plays.length > 0);
    const [play] = await page.evaluate(() => window.__plays);
    assert.equal(play.tag, 'AUDIO');
    assert.equal(new URL(play.src).pathname, `/media/${sound.fileName}`);
    assert.ok(Math.abs(play.volume - 0.8) < 1e-6);
    assert.equal(await page.locator('.slot').count(), 0);

    // Keyed: the source is hidden and a canvas shows the picture with the green half transparent.
    const keyed = { ...image, chromaKey: '#00FF00', alwaysShow: false, durationMs: 60_000 };
    await host.call('upsert_media', { clip: keyed });
    await host.call('test_media', { id: image.id });
    const canvas = page.locator('#stage .slot canvas.show');
    await canvas.waitFor();
    assert.equal(await page.locator('#stage .slot img.chroma-src').count(), 1);
    const alpha = () =>
      canvas.evaluate((c) => {
        const ctx = c.getContext('2d');
        const at = (x) => ctx.getImageData(x, Math.floor(c.height / 2), 1, 1).data[3];
        return { size: [c.width, c.height], green: at(10), red: at(c.width - 10) };
      });
    await page.waitForFunction(() => {
      const c = document.querySelector('#stage canvas');
      return c && c.width > 0 && c.getContext('2d').getImageData(10, 50, 1, 1).data[3] === 0;
    });
    assert.deepEqual(await alpha(), { size: [200, 100], green: 0, red: 255 });

    // A keyed persistent image: its hidden source stays hidden and off-screen in that layer too.
    const persistent = { id: 'keyed', mediaType: 'image', alwaysShow: true, chromaKey: '#00ff00' };
    await push(host, { ...persistent, url: `/media/${image.fileName}` });
    await page.locator('#persist-keyed canvas.show').waitFor();
    const source = await page.locator('#persist-keyed img.chroma-src').evaluate((img) => {
      const style = getComputedStyle(img);
      return { opacity: style.opacity, left: style.left };
    });
    assert.deepEqual(source, { opacity: '0', left: '-10000px' });

    // The same key without "#" and in lower case keys alike; the three-digit form means no keying.
    const variants = [
      { chromaKey: '00ff00', canvas: 1 },
      { chromaKey: ' #0f0 ', canvas: 0 },
      { chromaKey: '', canvas: 0 },
    ];
    for (const { chromaKey, canvas: canvases } of variants) {
      const n = await page.locator('#stage .slot').count();
      const url = `/media/${image.fileName}`;
      await push(host, { id: `k-${chromaKey}`, mediaType: 'gif', url, durationMs: 60_000, chromaKey });
      const slot = page.locator('#stage .slot').nth(n);
      await slot.locator('.show').waitFor();
      assert.equal(await slot.locator('canvas').count(), canvases, JSON.stringify(chromaKey));
    }
    assert.deepEqual(opened.errors, []);
  } finally {
    await context?.close();
    await host.stop();
  }
});

// A 40 × 20 GIF of two frames (ImageMagick): A, the left half green and the right half red, for `delays[0]`
// hundredths of a second, then B the other way round for `delays[1]`; `loop` 0 loops for ever, 1 plays once.
function twoFrameGif(loop, delays = [20, 60]) {
  const path = join(scratch, `flip-${loop}-${delays.join('-')}.gif`);
  const frame = (left, right) => ['(', '-size', '40x20', `xc:${right}`, '-fill', left, '-draw', 'rectangle 0,0 19,19', ')'];
  execFileSync('convert', [
    '-delay', String(delays[0]), ...frame('#00ff00', '#ff0000'),
    '-delay', String(delays[1]), ...frame('#ff0000', '#00ff00'),
    '-loop', String(loop), path,
  ]);
  return readFileSync(path);
}

test('a chroma-keyed GIF keys each of its frames as it falls due, looping as the file says', async () => {
  const host = await startHost();
  let context;
  try {
    const looping = await importFile(host, 'looping.gif', twoFrameGif(0));
    const once = await importFile(host, 'once.gif', twoFrameGif(1));
    const hasty = await importFile(host, 'hasty.gif', twoFrameGif(0, [0, 0]));
    assert.equal(looping.mediaType, 'gif');
    const opened = await openOverlay(host);
    context = opened.context;
    const { page } = opened;
    // The alpha of a pixel in each half of each keyed canvas, recorded from before the push whenever it changes.
    await page.evaluate(() => {
      window.__runs = [[], [], []];
      const sample = () => {
        document.querySelectorAll('#stage canvas').forEach((c, i) => {
          if (c.width !== 40) return;  // not drawn yet (a new canvas is 300 × 150)
          const ctx = c.getContext('2d');
          const left = ctx.getImageData(5, 10, 1, 1).data[3];
          const right = ctx.getImageData(c.width - 5, 10, 1, 1).data[3];
          const last = window.__runs[i].at(-1);
          if (!last || last.left !== left || last.right !== right) window.__runs[i].push({ left, right, at: performance.now() });
        });
        requestAnimationFrame(sample);
      };
      sample();
    });
    for (const clip of [looping, once, hasty]) {
      await push(host, { id: clip.id, mediaType: 'gif', url: `/media/${clip.fileName}`, durationMs: 60_000, chromaKey: '#00ff00' });
    }
    // Until the looping GIF has changed frames five times.
    await page
      .waitForFunction(() => window.__runs[0].filter(({ left, right }) => left || right).length >= 6, null, { timeout: 10_000 })
      .catch(() => {});
    // A canvas may be sized a moment before its first frame is painted: leading blank samples are dropped.
    const runs = (await page.evaluate(() => window.__runs)).map((run) => {
      const first = run.findIndex(({ left, right }) => left !== 0 || right !== 0);
      return first < 0 ? [] : run.slice(first);
    });
    const states = (run) => run.map(({ left, right }) => (left === 0 && right === 255 ? 'A' : left === 255 && right === 0 ? 'B' : `${left}/${right}`));
    assert.deepEqual(states(runs[0]), ['A', 'B', 'A', 'B', 'A', 'B'], 'the looping GIF shows its frames in turn, keyed');
    // Each whole frame between two changes stays up for its own delay (200 ms, 600 ms). Seen through animation
    // frames of a busy machine the edges blur, so half of it is asked: a fixed pace, or one delay for every
    // frame, falls below that for the long frame.
    for (let k = 1; k + 1 < runs[0].length; k += 1) {
      const shown = runs[0][k + 1].at - runs[0][k].at;
      const delay = states(runs[0])[k] === 'A' ? 200 : 600;
      assert.ok(shown >= delay / 2, `frame ${states(runs[0])[k]} shown ${Math.round(shown)} ms, its delay is ${delay} ms`);
    }
    // Played once, the second stays on its last frame while the first has looped.
    assert.deepEqual(states(runs[1]), ['A', 'B']);
    // Frames of no delay play at 100 ms each, as browsers play such a GIF unkeyed.
    assert.ok(runs[2].length >= 3, `the GIF without delays changed frames ${runs[2].length - 1} times`);
    for (let k = 1; k + 1 < runs[2].length; k += 1) {
      const shown = runs[2][k + 1].at - runs[2][k].at;
      assert.ok(shown >= 50, `a frame without delay shown ${Math.round(shown)} ms`);
    }
    assert.deepEqual(opened.errors, []);
  } finally {
    await context?.close();
    await host.stop();
  }
});

test('a video clip plays from the server and ends at its own end when shorter than its duration', async () => {
  const host = await startHost();
  let context;
  try {
    const opened = await openOverlay(host);
    context = opened.context;
    const { page } = opened;
    // A one-second WebM recorded in the browser itself from a painted canvas.
    const base64 = await page.evaluate(async () => {
      const canvas = document.createElement('canvas');
      canvas.width = 160;
      canvas.height = 90;
      const ctx = canvas.getContext('2d');
      const recorder = new MediaRecorder(canvas.captureStream(25), { mimeType: 'video/webm' });
      const chunks = [];
      recorder.ondataavailable = (e) => chunks.push(e.data);
      const stopped = new Promise((resolve) => (recorder.onstop = resolve));
      recorder.start();
      const started = performance.now();
      await new Promise((resolve) => {
        const paint = () => {
          ctx.fillStyle = `hsl(${(performance.now() - started) / 3}, 100%, 50%)`;
          ctx.fillRect(0, 0, 160, 90);
          if (performance.now() - started < 1000) requestAnimationFrame(paint);
          else resolve();
        };
        paint();
      });
      recorder.stop();
      await stopped;
      const bytes = new Uint8Array(await new Blob(chunks).arrayBuffer());
      let text = '';
      for (const b of bytes) text += String.fromCharCode(b);
      return btoa(text);
    });
    const clip = await importFile(host, 'clip.webm', Buffer.from(base64, 'base64'));
    assert.equal(clip.mediaType, 'video');
    await host.call('upsert_media', { clip: { ...clip, volume: 0, durationMs: 60_000 } });
    // The clip is short: what happens to it is recorded as it happens, not looked at afterwards.
    await page.evaluate(() => {
      window.__videoShown = false;
      new MutationObserver(() => {
        if (document.querySelector('#stage video.show')) window.__videoShown = true;
      }).observe(document.getElementById('stage'), { subtree: true, childList: true, attributes: true });
    });
    await host.call('test_media', { id: clip.id });
    await page.waitForFunction(() => window.__videoShown);
    const [play] = await page.evaluate(() => window.__plays.filter((p) => p.tag === 'VIDEO'));
    assert.equal(new URL(play.src).pathname, `/media/${clip.fileName}`);
    assert.equal(play.muted, true, 'volume 0 stays muted');
    assert.equal(await page.evaluate(() => document.querySelector('#stage video')?.muted ?? true), true);
    // About a second of video against a minute of duration: the slot goes when the video ends.
    await page.locator('#stage .slot').waitFor({ state: 'detached', timeout: 10_000 });
    assert.deepEqual(opened.errors, []);
  } finally {
    await context?.close();
    await host.stop();
  }
});

test('the overlay page reconnects after the server restarts and shows the hint again', async () => {
  let host = await startHost();
  let context;
  try {
    const opened = await openOverlay(host);
    context = opened.context;
    const { page } = opened;
    // The hint goes after 2.5 s.
    await page.locator('body.show-hint').waitFor({ state: 'detached', timeout: 5000 });
    const port = host.overlayPort;
    await host.stop();
    host = await startHost({ overlayPort: port });
    // Tried again 1.5 s after each close; once open, the hint is back.
    await page.locator('body.show-hint').waitFor({ state: 'attached', timeout: 10_000 });
    await push(host, { id: 'after', name: 'After', mediaType: 'image', url: '/media/none.png', durationMs: 60_000 });
    await page.locator('#stage .slot').waitFor({ state: 'attached' });
    assert.deepEqual(opened.errors, []);
  } finally {
    await context?.close();
    await host.stop();
  }
});
