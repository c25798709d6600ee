// The media page: the list, the editor's type-dependent fields, the placement grid set by dragging, the
// key-colour editor with and without a screen colour picker, the OBS panel's copy, the failures that become
// the page's error text, and the import through the file dialog with its preview from the running overlay
// server.

import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';

import { failNext, launchBrowser, nextInvoke, settle, withApp } from '../lib/browser.mjs';
import { button, dialog, field, shows } from '../lib/ui.mjs';

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

const FIXTURE_PNG = fileURLToPath(new URL('../fixtures/key-card.png', import.meta.url));

function clip(name, mediaType, change = {}) {
  const ext = { sound: 'mp3', image: 'png', gif: 'gif', video: 'mp4' }[mediaType];
  return {
    id: '',
    name,
    mediaType,
    fileName: `${name.toLowerCase().replace(/ /g, '-')}.${ext}`,
    durationMs: 3000,
    volume: 80,
    overlayX: 0,
    overlayY: 0,
    overlayW: 16,
    overlayH: 9,
    alwaysShow: false,
    chromaKey: '',
    chromaTolerance: 64,
    ...change,
  };
}

async function seed(host, clips) {
  await host.call('complete_setup');
  for (const c of clips) await host.call('upsert_media', { clip: c });
}

// The row of the clip named `name`.
function item(page, name) {
  return page.getByRole('listitem').filter({ has: page.getByText(name, { exact: true }) });
}

async function lineOf(page, name) {
  return (await item(page, name).locator('.media-line').innerText()).replace(/\s+/g, ' ').trim();
}

async function stored(host, name) {
  return (await host.call('list_media')).find((c) => c.name === name);
}

async function edit(page, name) {
  await item(page, name).getByRole('button', { name: 'Edit' }).click();
  await dialog(page, 'Edit media').waitFor();
}

async function saveAndWait(page) {
  await button(page, 'Save').click();
  await dialog(page, 'Edit media').waitFor({ state: 'detached' });
}

// Drags on the placement grid from cell (c0, r0) to cell (c1, r1), pointing at the cells' centres.
async function drag(page, [c0, r0], [c1, r1]) {
  const box = await page.getByRole('group', { name: 'Overlay placement' }).boundingBox();
  const at = (c, r) => [box.x + ((c + 0.5) * box.width) / 16, box.y + ((r + 0.5) * box.height) / 9];
  await page.mouse.move(...at(c0, r0));
  await page.mouse.down();
  await page.mouse.move(...at((c0 + c1) / 2, (r0 + r1) / 2), { steps: 3 });
  await page.mouse.move(...at(c1, r1), { steps: 3 });
  await page.mouse.up();
}

async function litCells(page) {
  return page.locator('.placement-grid .grid-cell.lit').count();
}

const CLIPS = [
  clip('Airhorn', 'sound', { durationMs: 2500, volume: 70 }),
  clip('Logo', 'image', { alwaysShow: true, overlayX: 12, overlayY: 0, overlayW: 4, overlayH: 2 }),
  clip('Party', 'gif', { chromaKey: '#00FF00', overlayW: 8, overlayH: 4 }),
  clip('Clip Show', 'video', { durationMs: 12000, volume: 50, alwaysShow: false }),
];

test('the list, the editor’s fields by type, and what a save sends', async () => {
  await withApp(
    browser,
    async ({ host, page }) => {
      await page.goto(host.url('/media'));
      await shows(page, 'Sounds, GIFs, images, and video clips for commands & automations — played in OBS via a browser source.');
      await item(page, 'Airhorn').waitFor();
      assert.equal(await lineOf(page, 'Airhorn'), 'sound 2.5s 70%');
      assert.equal(await lineOf(page, 'Logo'), 'image Always show 4×2 region');
      assert.equal(await lineOf(page, 'Party'), 'gif 3.0s 8×4 region Key');
      assert.equal(await item(page, 'Party').locator('.key-mark').getAttribute('title'), '#00FF00');
      assert.equal(await lineOf(page, 'Clip Show'), 'video 12.0s 50% 16×9 region');

      // A sound: duration and volume, no grid and no key colour; 0 gives 500 ms, 150 % gives 100.
      await edit(page, 'Airhorn');
      assert.equal(await field(page, 'Duration (seconds)').inputValue(), '2.5');
      assert.equal(await page.getByRole('group', { name: 'Overlay placement' }).count(), 0);
      assert.equal(await page.getByText('Chromakey').count(), 0);
      await shows(page, 'Type: sound · file is managed by Quorvane');
      await field(page, 'Duration (seconds)').fill('0');
      await field(page, 'Volume (%)').fill('150');
      await saveAndWait(page);
      let airhorn = await stored(host, 'Airhorn');
      assert.deepEqual([airhorn.durationMs, airhorn.volume], [500, 100]);
      await edit(page, 'Airhorn');
      await field(page, 'Duration (seconds)').fill('');
      await field(page, 'Volume (%)').fill('-5');
      await saveAndWait(page);
      airhorn = await stored(host, 'Airhorn');
      assert.deepEqual([airhorn.durationMs, airhorn.volume], [500, 0]);

      // An image shown always has no duration field; clearing the box brings it back with its hint.
      await edit(page, 'Logo');
      const always = page.getByLabel('Always show on overlay (no duration — for logos / frames)');
      assert.equal(await always.isChecked(), true);
      assert.equal(await page.getByLabel('Display duration (seconds)').count(), 0);
      assert.equal(await page.getByLabel('Volume (%)').count(), 0);
      await always.uncheck();
      await field(page, 'Display duration (seconds)').fill('4.25');
      await shows(page, 'How long the image stays on the OBS overlay.');
      await saveAndWait(page);
      const logo = await stored(host, 'Logo');
      assert.deepEqual([logo.alwaysShow, logo.durationMs], [false, 4250]);
      await item(page, 'Logo').getByText('4.3s', { exact: true }).waitFor();
      assert.equal(await lineOf(page, 'Logo'), 'image 4.3s 4×2 region');

      // A video: "Max duration", volume, no "Always show"; saving never sends alwaysShow true.
      await edit(page, 'Clip Show');
      assert.equal(await field(page, 'Max duration (seconds)').inputValue(), '12');
      assert.equal(await page.getByText('Always show on overlay (no duration — for logos / frames)').count(), 0);
      const sent = nextInvoke(page, 'upsert_media');
      await saveAndWait(page);
      assert.equal((await sent).args.clip.alwaysShow, false);

      // A GIF: "Display duration", no volume.
      await edit(page, 'Party');
      assert.equal(await field(page, 'Display duration (seconds)').inputValue(), '3');
      assert.equal(await page.getByLabel('Volume (%)').count(), 0);
      await field(page, 'Name').fill('Party time');
      await saveAndWait(page);
      await item(page, 'Party time').waitFor();

      // Cancel keeps the clip as it was; Delete removes it at once.
      await edit(page, 'Party time');
      await field(page, 'Name').fill('Nope');
      await button(page, 'Cancel').click();
      assert.equal((await stored(host, 'Party time')).name, 'Party time');
      await item(page, 'Airhorn').getByRole('button', { name: 'Delete' }).click();
      await item(page, 'Airhorn').waitFor({ state: 'detached' });
      assert.equal(await stored(host, 'Airhorn'), undefined);
    },
    { prepare: (host) => seed(host, CLIPS) },
  );
});

test('saving a sound that carries a key colour clears it', async () => {
  await withApp(
    browser,
    async ({ host, page }) => {
      await page.goto(host.url('/media'));
      await edit(page, 'Beep');
      const sent = nextInvoke(page, 'upsert_media');
      await saveAndWait(page);
      assert.equal((await sent).args.clip.chromaKey, '');
      assert.equal((await stored(host, 'Beep')).chromaKey, '');
    },
    { prepare: (host) => seed(host, [clip('Beep', 'sound', { chromaKey: '#123456' })]) },
  );
});

test('the placement grid: dragging and a click set the rectangle', async () => {
  await withApp(
    browser,
    async ({ host, page }) => {
      await page.goto(host.url('/media'));
      await edit(page, 'Frame');
      assert.equal(await litCells(page), 16 * 9);
      await shows(page, 'Drag across the 16×9 grid to set position and size. Selected: 16×9 cells.');

      // From (14, 8) up and left to (2, 1).
      await drag(page, [14, 8], [2, 1]);
      await shows(page, 'Drag across the 16×9 grid to set position and size. Selected: 13×8 cells.');
      assert.equal(await litCells(page), 13 * 8);
      await saveAndWait(page);
      let frame = await stored(host, 'Frame');
      assert.deepEqual([frame.overlayX, frame.overlayY, frame.overlayW, frame.overlayH], [2, 1, 13, 8]);
      await item(page, 'Frame').getByText('13×8 region', { exact: true }).waitFor();

      // A single click gives one cell; the last column and row are reachable.
      await edit(page, 'Frame');
      const box = await page.getByRole('group', { name: 'Overlay placement' }).boundingBox();
      await page.mouse.click(box.x + box.width * (15.5 / 16), box.y + box.height * (8.5 / 9));
      await shows(page, 'Drag across the 16×9 grid to set position and size. Selected: 1×1 cells.');
      await saveAndWait(page);
      frame = await stored(host, 'Frame');
      assert.deepEqual([frame.overlayX, frame.overlayY, frame.overlayW, frame.overlayH], [15, 8, 1, 1]);

      // Dragging beyond the grid holds to its edges (the pointer is captured).
      await edit(page, 'Frame');
      const grid = await page.getByRole('group', { name: 'Overlay placement' }).boundingBox();
      await page.mouse.move(grid.x + grid.width / 32, grid.y + grid.height / 18);
      await page.mouse.down();
      await page.mouse.move(grid.x + grid.width + 200, grid.y + grid.height + 200, { steps: 4 });
      await page.mouse.up();
      await shows(page, 'Drag across the 16×9 grid to set position and size. Selected: 16×9 cells.');
    },
    { prepare: (host) => seed(host, [clip('Frame', 'image')]) },
  );
});

test('key colour on and off, tolerance only while keying, no screen colour picker', async () => {
  await withApp(
    browser,
    async ({ host, page, context }) => {
      // Like WebKitGTK: no screen colour picker.
      await context.addInitScript(() => delete window.EyeDropper);
      await page.goto(host.url('/media'));
      await edit(page, 'Card');
      const keying = page.getByLabel('Make a color transparent on the overlay');
      const slider = page.getByRole('slider');
      assert.equal(await keying.isChecked(), false);
      await shows(page, 'Tolerance: 64');
      // Off: the slider does nothing (it does not turn keying on).
      assert.equal(await slider.isDisabled(), true);
      assert.equal(await button(page, 'Eyedropper').count(), 0);

      await keying.check();
      await shows(page, '#00FF00');
      await slider.fill('30');
      await shows(page, 'Tolerance: 30');
      await page.getByLabel('Key color').fill('#a1b2c3');
      await shows(page, '#A1B2C3');

      assert.equal(await button(page, 'Eyedropper').getAttribute('title'), 'Pick a color from the screen');
      await button(page, 'Eyedropper').click();
      const message = page.getByText('Eyedropper isn’t available in this window — use the color picker.', {
        exact: true,
      });
      await message.waitFor();
      assert.match(await message.evaluate((el) => getComputedStyle(el).color), /^rgb\(240, 113, 103\)$/);
      await shows(page, '#A1B2C3');
      const sent = nextInvoke(page, 'upsert_media');
      await saveAndWait(page);
      assert.deepEqual(
        [(await sent).args.clip.chromaKey, (await stored(host, 'Card')).chromaKey, (await stored(host, 'Card')).chromaTolerance],
        ['#A1B2C3', '#A1B2C3', 30],
      );

      // "Clear" turns keying off; the tolerance stays as it was.
      await edit(page, 'Card');
      await button(page, 'Clear').click();
      assert.equal(await keying.isChecked(), false);
      assert.equal(await page.getByLabel('Key color').count(), 0);
      await saveAndWait(page);
      assert.deepEqual([(await stored(host, 'Card')).chromaKey, (await stored(host, 'Card')).chromaTolerance], ['', 30]);
    },
    { prepare: (host) => seed(host, [clip('Card', 'image')]) },
  );
});

test('the eyedropper where the webview has one: a pick in upper case, a cancel or a bad colour changing nothing', async () => {
  await withApp(
    browser,
    async ({ host, page, context }) => {
      await context.addInitScript(() => {
        window.__picks = ['#1a2b3c', null, 'rgb(1, 2, 3)'];
        window.EyeDropper = class {
          async open() {
            const next = window.__picks.shift();
            if (next === null) throw new DOMException('The user canceled the selection.', 'AbortError');
            return { sRGBHex: next };
          }
        };
      });
      await page.goto(host.url('/media'));
      await edit(page, 'Card');
      await page.getByLabel('Make a color transparent on the overlay').check();
      for (const shown of ['#1A2B3C', '#1A2B3C', '#1A2B3C']) {
        await button(page, 'Eyedropper').click();
        await settle(page);
        await shows(page, shown);
      }
      assert.equal(await page.evaluate(() => window.__picks.length), 0);
      assert.equal(await page.getByText('Eyedropper isn’t available in this window — use the color picker.').count(), 0);
      await saveAndWait(page);
      assert.equal((await stored(host, 'Card')).chromaKey, '#1A2B3C');
    },
    { prepare: (host) => seed(host, [clip('Card', 'gif', { chromaKey: '' })]) },
  );
});

test('OBS panel copy, a refused clipboard, a failing load and a failing test', async () => {
  await withApp(
    browser,
    async ({ host, page }) => {
      await page.goto(host.url('/media'));
      const info = await host.call('get_overlay_info');
      await shows(page, info.url);
      await shows(page, 'OBS browser source');
      assert.match(
        await page.locator('.obs-panel p').innerText(),
        /^In OBS: Add → Browser → paste this URL\. Set width\/height to your canvas \(e\.g\. 1920×1080\), check Control audio via OBS if you want, and leave the page transparent\.$/,
      );
      assert.equal(await page.locator('.obs-panel em').innerText(), 'Control audio via OBS');
      await button(page, 'Copy URL').click();
      await button(page, 'Copied').waitFor();
      const [copied] = await host.shellCallsAtLeast('shell:write_clipboard');
      assert.equal(copied.args.text, info.url);
      await button(page, 'Copy URL').waitFor({ timeout: 4000 });

      await host.answerShell({ name: 'shell:write_clipboard', error: 'Clipboard unavailable' });
      await button(page, 'Copy URL').click();
      await shows(page, 'Could not copy URL');

      // A failing test's text becomes the error text; "Add media file" clears it before the dialog.
      await failNext(page, 'test_media', 'Media clip not found');
      await item(page, 'Beep').getByRole('button', { name: 'Test' }).click();
      await shows(page, 'Media clip not found');
      await host.answerShell({ name: 'shell:open_file', value: null });
      await button(page, 'Add media file').click();
      await page.getByText('Media clip not found').waitFor({ state: 'detached' });
      const [picked] = await host.shellCallsAtLeast('shell:open_file');
      assert.deepEqual(picked.args.filters, [
        {
          name: 'Media',
          extensions: ['mp3', 'wav', 'ogg', 'm4a', 'gif', 'png', 'jpg', 'jpeg', 'webp', 'mp4', 'webm', 'mov'],
        },
      ]);

      // A failing load shows its text and neither the list nor the address.
      await failNext(page, 'list_media', 'database is locked');
      await page.reload();
      await shows(page, 'database is locked');
      await shows(page, '…');
      assert.equal(await button(page, 'Copy URL').isDisabled(), true);
      await shows(page, 'No media yet. Add a sound, GIF, image, or video clip, then attach it to a command or automation.');
    },
    { prepare: (host) => seed(host, [clip('Beep', 'sound')]) },
  );
});

test('the preview address: the overlay address, "/media/" and the URL-encoded file name', async () => {
  await withApp(
    browser,
    async ({ host, page }) => {
      await page.goto(host.url('/media'));
      const { url } = await host.call('get_overlay_info');
      const base = url.replace(/\/$/, '');
      await edit(page, 'Odd name');
      await shows(page, 'Preview — use the eyedropper on this image (or anywhere on screen) to sample the key color. Raise tolerance if fringe remains.');
      assert.equal(await page.getByRole('img', { name: 'Odd name' }).getAttribute('src'), `${base}/media/odd%20name%20%231%3F.png`);
      await button(page, 'Cancel').click();
      await edit(page, 'Movie');
      const video = page.locator('.key-preview video');
      assert.equal(await video.getAttribute('src'), `${base}/media/movie.mp4`);
      assert.deepEqual(await video.evaluate((v) => [v.muted, v.controls]), [true, true]);
    },
    {
      prepare: (host) =>
        seed(host, [clip('Odd name', 'image', { fileName: 'odd name #1?.png' }), clip('Movie', 'video')]),
    },
  );
});

test('import of a PNG through the file dialog, its test play and its preview from the overlay server', async () => {
  await withApp(
    browser,
    async ({ host, page }) => {
      await page.goto(host.url('/media'));
      await shows(page, 'No media yet. Add a sound, GIF, image, or video clip, then attach it to a command or automation.');
      await host.answerShell({ name: 'shell:open_file', value: FIXTURE_PNG });
      const imported = nextInvoke(page, 'import_media');
      await button(page, 'Add media file').click();
      const { args, reply } = await imported;
      assert.deepEqual(args, { path: FIXTURE_PNG, name: null });
      assert.equal(reply.ok, true, reply.error);
      await dialog(page, 'Edit media').waitFor();
      assert.equal(await field(page, 'Name').inputValue(), reply.value.name);
      await shows(page, 'Type: image · file is managed by Quorvane');

      // The preview loads from the running overlay server.
      const img = page.locator('.key-preview img');
      await page.waitForFunction((el) => el.complete && el.naturalWidth > 0, await img.elementHandle());
      assert.deepEqual(await img.evaluate((el) => [el.naturalWidth, el.naturalHeight]), [64, 36]);
      assert.ok((await img.getAttribute('src')).endsWith(`/media/${encodeURIComponent(reply.value.fileName)}`));
      await saveAndWait(page);

      await item(page, reply.value.name).waitFor();
      const played = nextInvoke(page, 'test_media');
      await item(page, reply.value.name).getByRole('button', { name: 'Test' }).click();
      assert.equal((await played).reply.ok, true);

      // An import the core refuses shows its text.
      await host.answerShell({ name: 'shell:open_file', value: '/nonexistent/clip.txt' });
      const refused = nextInvoke(page, 'import_media');
      await button(page, 'Add media file').click();
      const { reply: refusal } = await refused;
      assert.equal(refusal.ok, false);
      await shows(page, refusal.error);
    },
    { prepare: (host) => host.call('complete_setup') },
  );
});
