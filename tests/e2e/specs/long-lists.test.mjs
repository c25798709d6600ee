// Record pages holding thousands of records (an import from a big channel): the first rows show with the
// page and the rest follow, every record still ends as a table row with its switch and actions (the page's
// find, assistive technology), the switch of a row far down saves that record and flips back when the save
// fails, the deep link opens a record far down, and leaving the page takes its rows out a slice at a time. The lists are answered here; the saves go to the core
// or are refused.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { answer, failNext, launchBrowser, nextInvoke, withApp } from '../lib/browser.mjs';
import { dialog, field, heading, link, row, toggle } from '../lib/ui.mjs';

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

const COUNT = 5000;
const pad = (i) => String(i).padStart(4, '0');
const commands = Array.from({ length: COUNT }, (_, i) => ({
  id: `cmd-id-${pad(i)}`,
  name: `cmd${pad(i)}`,
  aliases: '',
  response: `Reply number ${i} for \${user}: thanks for hanging out in chat tonight, see you next stream!`,
  enabled: true,
  permission: 'everyone',
  globalCooldown: 5,
  userCooldown: 15,
  mediaId: null,
}));
const clips = Array.from({ length: COUNT }, (_, i) => ({
  id: `clip-id-${pad(i)}`,
  name: `Clip ${pad(i)}`,
  mediaType: 'sound',
  fileName: `clip${i}.mp3`,
  durationMs: 3000,
  volume: 80,
  overlayX: 0,
  overlayY: 0,
  overlayW: 16,
  overlayH: 9,
  alwaysShow: false,
  chromaKey: '',
  chromaTolerance: 48,
}));

// Before the page's own scripts: at each frame once there are rows (elements matching `selector`), their
// number and the page's height.
function countRowsEachFrame(selector) {
  window.__frames = [];
  const sample = () => {
    const rows = document.querySelectorAll(selector).length;
    if (rows > 0) window.__frames.push({ rows, height: document.scrollingElement.scrollHeight });
    requestAnimationFrame(sample);
  };
  requestAnimationFrame(sample);
}

// The frames until all `total` rows are shown. While rows are still coming the page keeps about the height
// of the whole list (so it is not drawn whole again at each slice, and its scroll bar shows the list).
async function framesUntilComplete(page, selector, total) {
  await page.waitForFunction(([s, n]) => document.querySelectorAll(s).length === n, [selector, total], {
    timeout: 30_000,
  });
  await page.waitForFunction(() => window.__frames.at(-1)?.height === document.scrollingElement.scrollHeight);
  const frames = await page.evaluate(() => window.__frames);
  const final = frames.at(-1).height;
  const filling = frames.filter((f) => f.rows < total);
  assert.ok(filling.length > 0 && filling[0].rows < total, `the first frame with rows drew ${frames[0].rows} of ${total}`);
  for (const f of filling)
    assert.ok(Math.abs(f.height - final) < final * 0.1, `${f.rows} rows: the page is ${f.height} px, ${final} px at the end`);
  return frames;
}

test('5,000 commands: first rows at once, then every row with its switch; a switch far down; deep link', async () => {
  await withApp(
    browser,
    async ({ host, page }) => {
      await answer(page, 'list_commands', commands);
      const rows = '[role="table"][aria-label="Commands"] > .record-body [role="row"]';
      await page.addInitScript(countRowsEachFrame, rows);
      await page.goto(host.url('/commands'));

      await framesUntilComplete(page, rows, COUNT);
      assert.equal(await page.getByRole('row').count(), COUNT + 1, 'a heading row and one row per command');
      const last = row(page, '!cmd4999');
      await last.scrollIntoViewIfNeeded();
      assert.equal(await last.getByRole('cell').nth(1).innerText(), commands[4999].response);
      for (const name of ['Edit', 'Copy', 'Delete']) assert.equal(await last.getByRole('button', { name }).count(), 1);

      // The switch of the last row saves that record; a refused save flips it back when the list is read again.
      const saved = nextInvoke(page, 'upsert_command');
      await failNext(page, 'upsert_command', 'Database is locked.');
      await toggle(page, 'Toggle !cmd4999').click();
      assert.deepEqual((await saved).args.cmd, { ...commands[4999], enabled: false });
      await page.waitForFunction(
        () => document.querySelector('[aria-label="Toggle !cmd4999"]')?.getAttribute('aria-checked') === 'true',
      );
      assert.equal(await toggle(page, 'Toggle !cmd4998').getAttribute('aria-checked'), 'true');

      // The deep link opens a record far down the list.
      await page.goto(host.url('/commands?id=cmd-id-4990'));
      await dialog(page, 'Edit command').waitFor();
      assert.equal(await field(page, 'Name (without !)').inputValue(), 'cmd4990');
      await page.waitForURL((url) => url.pathname === '/commands' && url.search === '');
    },
    { prepare: (host) => host.call('complete_setup') },
  );
});

test('5,000 media clips: first rows at once, then every clip listed with its actions; deep link', async () => {
  await withApp(
    browser,
    async ({ host, page }) => {
      await answer(page, 'list_media', clips);
      const rows = '[role="list"][aria-label="Media"] [role="listitem"]';
      await page.addInitScript(countRowsEachFrame, rows);
      await page.goto(host.url('/media'));

      await framesUntilComplete(page, rows, COUNT);
      const items = page.getByRole('list', { name: 'Media' }).getByRole('listitem');
      assert.equal(await items.count(), COUNT);
      const last = items.filter({ hasText: 'Clip 4999' });
      for (const name of ['Test', 'Edit', 'Delete']) assert.equal(await last.getByRole('button', { name }).count(), 1);

      await page.goto(host.url('/media?id=clip-id-4990'));
      await dialog(page, 'Edit media').waitFor();
      assert.equal(await field(page, 'Name').inputValue(), 'Clip 4990');
    },
    { prepare: (host) => host.call('complete_setup') },
  );
});

test('leaving 5,000 commands takes the rows out over several tasks before the next page shows', async () => {
  await withApp(
    browser,
    async ({ host, page }) => {
      await answer(page, 'list_commands', commands);
      await answer(page, 'list_timers', []);
      const rows = '[role="table"][aria-label="Commands"] > .record-body [role="row"]';
      await page.goto(host.url('/commands'));
      await page.waitForFunction(([s, n]) => document.querySelectorAll(s).length === n, [rows, COUNT], {
        timeout: 30_000,
      });

      // The number of rows at each task, from before the click until the timers page shows.
      await page.evaluate((s) => {
        window.__rowsSeen = [];
        const look = () => {
          window.__rowsSeen.push(document.querySelectorAll(s).length);
          if (document.querySelector('.page h1')?.textContent !== 'Timers') setTimeout(look);
        };
        look();
      }, rows);
      await link(page, 'Timers').click();
      await heading(page, 'Timers').waitFor();
      const seen = await page.evaluate(() => window.__rowsSeen);
      const partway = [...new Set(seen.filter((n) => n > 0 && n < COUNT))];
      assert.ok(partway.length >= 2, `rows seen from task to task: ${[...new Set(seen)].join(', ')}`);
      assert.ok(seen.indexOf(0) > seen.findLastIndex((n) => n === COUNT), 'the rows went before the page did');

      // Back to the commands and away again at once, then back: the commands page shows anew, every row.
      await link(page, 'Commands').click();
      await page.waitForFunction(([s, n]) => document.querySelectorAll(s).length === n, [rows, COUNT], {
        timeout: 30_000,
      });
      await link(page, 'Timers').click();
      await link(page, 'Commands').click();
      await heading(page, 'Commands').waitFor();
      await page.waitForFunction(([s, n]) => document.querySelectorAll(s).length === n, [rows, COUNT], {
        timeout: 30_000,
      });
      assert.equal(new URL(page.url()).pathname, '/commands');
    },
    { prepare: (host) => host.call('complete_setup') },
  );
});
