// The record pages, the dashboard and an editor in the window's default and minimum sizes: records with long
// words (a link, a name without spaces, a word of 300 letters in every text field, as a backup or an import
// may bring) keep every switch and action in view without sideways scrolling, with every cell under its
// column's heading, while short words stay whole; the dashboard's tiles become one column in the narrow
// window, and a drop-down lines up with the text fields.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { WINDOW, launchBrowser, screenshotPath, settle, withApp } from '../lib/browser.mjs';
import { button, dialog } from '../lib/ui.mjs';

const LAYOUT_CHECKS = fileURLToPath(new URL('../lib/layout-checks.js', import.meta.url));

const SIZES = [WINDOW, { width: 900, height: 600 }];
const LINK = 'https://open.spotify.com/playlist/37i9dQZF1DXcBWIGoYBM5M?si=4c2f0e8a9b7d4e1fa3b5c6d7e8f90123&pt=abcdef';
const LONG = 'thisisaverylongnamethatkeepsgoingandgoingwithoutanyspacesatall';
const WORD = 'longword'.repeat(38).slice(0, 300);

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

async function seed(host) {
  await host.call('complete_setup');
  const clip = await host.call('upsert_media', {
    clip: {
      id: '',
      name: 'Airhorn',
      mediaType: 'sound',
      fileName: 'airhorn.mp3',
      durationMs: 3000,
      volume: 80,
      overlayX: 0,
      overlayY: 0,
      overlayW: 16,
      overlayH: 9,
      alwaysShow: false,
      chromaKey: '',
      chromaTolerance: 48,
    },
  });
  const command = (name, response, mediaId = null) => ({
    cmd: {
      id: '',
      name,
      aliases: '',
      response,
      enabled: true,
      permission: 'everyone',
      globalCooldown: 5,
      userCooldown: 15,
      mediaId,
    },
  });
  for (const args of [
    command('discord', 'Join us at ${discord}'),
    command('playlist', `Tonight's playlist: ${LINK}`, clip.id),
    command(LONG, 'hi'),
    { cmd: { ...command(WORD, WORD, WORD).cmd, aliases: WORD, permission: WORD } },
  ])
    await host.call('upsert_command', args);
  for (const [name, message] of [
    ['Hydrate', 'Drink some water, chat!'],
    ['Socials', `Follow everywhere: ${LINK}`],
    [LONG, 'short'],
    [WORD, WORD],
  ])
    await host.call('upsert_timer', {
      timer: { id: '', name, message, intervalMins: 15, minChatLines: 0, enabled: true, liveOnly: false },
    });
  for (const [title, prize, entryCommand, drawCommand = '!pickwinner'] of [
    ['Merch drop', 'Hoodie', '!enter'],
    [LONG, LINK, `!${LONG}`],
    [WORD, WORD, WORD, WORD],
  ])
    await host.call('upsert_giveaway', {
      gw: {
        id: '',
        title,
        prize,
        entryCommand,
        drawCommand,
        durationMins: null,
        winnerCount: 1,
        eligibility: 'everyone',
        excludeMods: false,
        confirmEntry: false,
        announceTemplate: 'Congratulations ${winner}!',
        enabled: true,
      },
    });
  for (const [name, triggerType, actionType, actionPayload] of [
    ['Welcome', 'subscribe', 'chat', 'Thanks!'],
    ['Raid', 'raid', 'chat', `Raiders: ${LINK}`],
    [LONG, 'cheer', 'play_media', clip.id],
    [WORD, WORD, WORD, WORD],
  ])
    await host.call('upsert_automation', {
      auto: { id: '', name, triggerType, actionType, actionPayload, enabled: true, cooldownSecs: 0 },
    });
  for (const [name, value] of [
    ['discord', 'discord.gg/quorvane'],
    ['playlist', LINK],
    [LONG, 'x'],
    [WORD, WORD],
  ])
    await host.call('upsert_variable', { var: { id: '', name, value } });
}

// What lies outside the window or its table, which cells are not under their column's heading, and which of
// the short words `whole` were broken over lines.
function layoutProblems(whole) {
  const problems = [];
  const root = document.scrollingElement;
  if (root.scrollWidth > innerWidth) problems.push(`the page is ${root.scrollWidth} px wide`);
  for (const wrap of document.querySelectorAll('.record-table-wrap'))
    if (wrap.scrollWidth > wrap.clientWidth)
      problems.push(`a table scrolls sideways (${wrap.scrollWidth} px in ${wrap.clientWidth} px)`);
  for (const row of document.querySelectorAll('.record-body [role="row"]')) {
    const cells = row.querySelectorAll('[role="cell"]');
    const name = cells[0].innerText.trim().slice(0, 20);
    const right = Math.min(innerWidth, row.closest('.record-table-wrap').getBoundingClientRect().right);
    const outside = [...row.querySelectorAll('button')].filter((control) => {
      const r = control.getBoundingClientRect();
      return r.left < 0 || r.right > right + 0.5;
    });
    if (outside.length)
      problems.push(`row "${name}": ${outside.map((c) => c.getAttribute('aria-label') ?? c.textContent)} out of view`);
    for (const cell of cells)
      if (cell.scrollWidth > cell.clientWidth + 0.5)
        problems.push(`row "${name}": a cell overflows (${cell.scrollWidth} px in ${cell.clientWidth} px)`);
    if (!window.layoutChecks.cellsUnderHeadings(row))
      problems.push(`row "${name}": its cells are not under the headings`);
  }
  problems.push(...window.layoutChecks.wordProblems(whole, '.shell-main *'));
  return problems;
}

const PAGES = [
  { path: '/commands', rows: 4, whole: ['!discord', 'Airhorn', 'everyone'] },
  { path: '/timers', rows: 4, whole: ['Hydrate', 'Socials'] },
  { path: '/giveaways', rows: 3, whole: ['!pickwinner', 'Hoodie', 'Manual'] },
  { path: '/automations', rows: 4, whole: ['Welcome', 'subscribe'] },
  { path: '/variables', rows: 4, whole: ['${discord}', 'discord.gg/quorvane'] },
];

for (const size of SIZES) {
  const where = `${size.width}×${size.height}`;

  test(`record pages with long words keep their actions in view at ${where}`, async () => {
    await withApp(
      browser,
      async ({ host, page }) => {
        await page.addInitScript({ path: LAYOUT_CHECKS });
        for (const { path, rows, whole } of PAGES) {
          await page.goto(host.url(path));
          await page.waitForFunction((n) => document.querySelectorAll('.record-body [role="row"]').length === n, rows);
          await settle(page);
          assert.deepEqual(await page.evaluate(layoutProblems, whole), [], `${path} at ${where}`);
          await page.screenshot({ path: screenshotPath(`layout-${path.slice(1)}-${size.width}x${size.height}`) });
        }
      },
      { viewport: size, prepare: seed },
    );
  });

  test(`the dashboard's tiles: side by side, one column at 900 px or less; at ${where}`, async () => {
    await withApp(
      browser,
      async ({ host, page }) => {
        await page.goto(host.url('/'));
        await page.waitForFunction(() => document.querySelectorAll('.tile').length === 3);
        const seen = await page.evaluate(() => ({
          pageWidth: document.scrollingElement.scrollWidth,
          tiles: [...document.querySelectorAll('.tile')].map((el) => {
            const r = el.getBoundingClientRect();
            return { left: Math.round(r.left), top: Math.round(r.top) };
          }),
        }));
        assert.ok(seen.pageWidth <= size.width, `the page is ${seen.pageWidth} px wide`);
        const [first, ...others] = seen.tiles;
        for (const tile of others) {
          const stacked = tile.left === first.left && tile.top > first.top;
          const sideBySide = tile.top === first.top && tile.left > first.left;
          assert.ok(size.width <= 900 ? stacked : sideBySide, JSON.stringify(seen.tiles));
        }
      },
      { viewport: size, prepare: (host) => host.call('complete_setup') },
    );
  });

  test(`a drop-down lines up with the text fields at ${where}`, async () => {
    await withApp(
      browser,
      async ({ host, page }) => {
        await page.goto(host.url('/commands'));
        await button(page, 'New command').click();
        const editor = dialog(page, 'New command');
        await editor.waitFor();
        const box = (locator) =>
          locator.evaluate((el) => {
            const r = el.getBoundingClientRect();
            const style = getComputedStyle(el);
            return { left: Math.round(r.left), height: Math.round(r.height), background: style.backgroundColor };
          });
        const text = await box(editor.locator('input[type="text"]').first());
        for (const select of await editor.locator('select').all()) assert.deepEqual(await box(select), text);
      },
      { viewport: size, prepare: (host) => host.call('complete_setup') },
    );
  });
}
