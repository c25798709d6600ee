// The timers, giveaways and variables pages against the real core: create, edit with the number fields'
// fallbacks, copy, the "On" switch, delete and the deep link.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { answer, failNext, failNextLater, launchBrowser, nextInvoke, settle, withApp } from '../lib/browser.mjs';
import { button, dialog, field, row, shows, toggle } from '../lib/ui.mjs';

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

const setUp = { prepare: (host) => host.call('complete_setup') };

function cells(locator) {
  return locator
    .getByRole('cell')
    .allInnerTexts()
    .then((texts) => texts.map((t) => t.trim()));
}

async function saveAndWait(page, title) {
  await button(page, 'Save').click();
  await dialog(page, title).waitFor({ state: 'detached' });
}

test('timers: interval and line fallbacks, copy of a blank name, the switch flipping back, deep link', async () => {
  await withApp(
    browser,
    async ({ host, page }) => {
      await page.goto(host.url('/timers'));
      await shows(page, 'No timers yet.');
      await shows(page, 'Automatic chat messages on an interval.');
      assert.equal(await page.getByText('OBS browser source:').count(), 0);

      await button(page, 'New timer').click();
      await dialog(page, 'New timer').waitFor();
      assert.equal(await field(page, 'Interval (minutes)').inputValue(), '10');
      await field(page, 'Name').fill('Hydrate');
      await field(page, 'Message').fill('Drink water!');
      await field(page, 'Interval (minutes)').fill('0');
      await field(page, 'Min chat lines').fill('');
      await field(page, 'Only while live').selectOption({ label: 'Yes' });
      await saveAndWait(page, 'New timer');
      await row(page, 'Hydrate').waitFor();
      assert.deepEqual((await cells(row(page, 'Hydrate'))).slice(0, 3), ['Hydrate', '1 min', 'Drink water!']);
      let [timer] = await host.call('list_timers');
      assert.deepEqual(
        { ...timer, id: '' },
        {
          id: '',
          name: 'Hydrate',
          message: 'Drink water!',
          intervalMins: 1,
          minChatLines: 0,
          enabled: true,
          liveOnly: true,
        },
      );

      // Clearing the interval gives 1 too; a fraction is rounded.
      await row(page, 'Hydrate').getByRole('button', { name: 'Edit' }).click();
      await dialog(page, 'Edit timer').waitFor();
      await field(page, 'Interval (minutes)').fill('');
      await field(page, 'Min chat lines').fill('7.5');
      await saveAndWait(page, 'Edit timer');
      [timer] = await host.call('list_timers');
      assert.deepEqual([timer.intervalMins, timer.minChatLines], [1, 8]);

      // A blank-named timer copies as "Timer (copy)".
      await host.call('upsert_timer', { timer: { ...timer, id: '', name: '', message: 'blank' } });
      await page.reload();
      await row(page, 'blank').getByRole('button', { name: 'Copy' }).click();
      await dialog(page, 'New timer').waitFor();
      assert.equal(await field(page, 'Name').inputValue(), 'Timer (copy)');
      await saveAndWait(page, 'New timer');
      await row(page, 'Timer (copy)').waitFor();
      await row(page, 'Hydrate').getByRole('button', { name: 'Copy' }).click();
      assert.equal(await field(page, 'Name').inputValue(), 'Hydrate (copy)');
      await button(page, 'Cancel').click();

      // The switch: saved at once; when the save fails the list is read again and it flips back.
      const off = nextInvoke(page, 'upsert_timer');
      await toggle(page, 'Toggle Hydrate').click();
      assert.equal((await off).args.timer.enabled, false);
      assert.equal((await host.call('list_timers')).find((t) => t.name === 'Hydrate').enabled, false);
      const fail = await failNextLater(page, 'upsert_timer', 'disk I/O error');
      const reread = nextInvoke(page, 'list_timers');
      await toggle(page, 'Toggle Hydrate').click();
      assert.equal(await toggle(page, 'Toggle Hydrate').getAttribute('aria-checked'), 'true', 'flips at once');
      fail();
      await reread;
      await settle(page);
      assert.equal(await toggle(page, 'Toggle Hydrate').getAttribute('aria-checked'), 'false', 'and back');

      await row(page, 'Timer (copy)').getByRole('button', { name: 'Delete' }).click();
      await row(page, 'Timer (copy)').waitFor({ state: 'detached' });
      assert.equal((await host.call('list_timers')).length, 2);

      await page.goto(host.url(`/timers?id=${timer.id}&keep=1`));
      await dialog(page, 'Edit timer').waitFor();
      assert.equal(await field(page, 'Name').inputValue(), 'Hydrate');
      await page.waitForURL((url) => url.pathname === '/timers' && url.search === '?keep=1');
    },
    setUp,
  );
});

test('giveaways: manual and timed, winner fallback, copy, delete, deep link; runs that this core refuses', async () => {
  await withApp(
    browser,
    async ({ host, page }) => {
      await page.goto(host.url('/giveaways'));
      await shows(page, 'Create a giveaway to get started.');
      await shows(page, 'No winners yet. Draw a giveaway to start tracking them here.');
      assert.equal(await page.getByText('Running now').count(), 0);

      await button(page, 'New giveaway').click();
      await dialog(page, 'New giveaway').waitFor();
      const defaults = [
        ['Title', 'Giveaway'],
        ['Entry command', '!enter'],
        ['Draw command (mods)', '!pickwinner'],
        ['Auto-draw after (minutes, blank = manual)', ''],
        ['Number of winners', '1'],
        [
          'Winner message — ${winner}, ${prize}, ${entries}',
          '🎉 Congratulations ${winner}! You won ${prize}! (${entries} entered)',
        ],
      ];
      for (const [label, value] of defaults) assert.equal(await field(page, label).inputValue(), value, label);
      assert.equal(await page.getByPlaceholder('Steam key, merch, etc.').count(), 1);
      await field(page, 'Title').fill('Merch drop');
      await field(page, 'Number of winners').fill('');
      await field(page, 'Eligibility').selectOption({ label: 'Subscribers' });
      await field(page, 'Confirm entries in chat').selectOption({ label: 'Confirm' });
      await page.getByLabel('Exclude mods from entering').check();
      await saveAndWait(page, 'New giveaway');
      const merch = row(page, 'Merch drop');
      await merch.waitFor();
      assert.deepEqual(
        (await cells(merch)).slice(0, 4),
        ['Merch drop\nNo prize label', '!enter', '!pickwinner', 'Manual'],
      );
      let [gw] = await host.call('list_giveaways');
      assert.deepEqual(
        [gw.durationMins, gw.winnerCount, gw.eligibility, gw.confirmEntry, gw.excludeMods, gw.enabled],
        [null, 1, 'sub', true, true, true],
      );

      // Timed, then manual again by clearing the field; "enabled" goes back as it was.
      await host.call('upsert_giveaway', { gw: { ...gw, enabled: false } });
      await page.reload();
      await merch.getByRole('button', { name: 'Edit' }).click();
      await field(page, 'Prize').fill('Hoodie');
      await field(page, 'Auto-draw after (minutes, blank = manual)').fill('4.5');
      await field(page, 'Number of winners').fill('0');
      await saveAndWait(page, 'Edit giveaway');
      await merch.getByRole('cell', { name: '5 min', exact: true }).waitFor();
      [gw] = await host.call('list_giveaways');
      assert.deepEqual([gw.prize, gw.durationMins, gw.winnerCount, gw.enabled], ['Hoodie', 5, 1, false]);
      await merch.getByRole('button', { name: 'Edit' }).click();
      await field(page, 'Auto-draw after (minutes, blank = manual)').fill('');
      await saveAndWait(page, 'Edit giveaway');
      await merch.getByRole('cell', { name: 'Manual', exact: true }).waitFor();
      assert.equal((await host.call('list_giveaways'))[0].durationMins, null);

      await merch.getByRole('button', { name: 'Copy' }).click();
      assert.equal(await field(page, 'Title').inputValue(), 'Merch drop (copy)');
      await saveAndWait(page, 'New giveaway');
      const copies = await host.call('list_giveaways');
      assert.deepEqual(
        copies.map((g) => [g.title, g.enabled]),
        [
          ['Merch drop', false],
          ['Merch drop (copy)', true],
        ],
      );

      // Start: a refusal changes nothing on the page.
      const started = nextInvoke(page, 'start_giveaway');
      await merch.getByRole('button', { name: 'Start' }).click();
      const { args, reply } = await started;
      assert.deepEqual(args, { id: gw.id });
      if (!reply.ok) {
        await settle(page);
        assert.equal(await page.getByText('Running now').count(), 0);
      }

      await row(page, 'Merch drop (copy)').getByRole('button', { name: 'Delete' }).click();
      await row(page, 'Merch drop (copy)').waitFor({ state: 'detached' });

      await page.goto(host.url(`/giveaways?id=${gw.id}`));
      await dialog(page, 'Edit giveaway').waitFor();
      assert.equal(await field(page, 'Title').inputValue(), 'Merch drop');
      await page.waitForURL((url) => url.search === '');
    },
    setUp,
  );
});

test('variables: create, edit, delete; no copy, no switch, no deep link', async () => {
  await withApp(
    browser,
    async ({ host, page }) => {
      await page.goto(host.url('/variables'));
      await shows(page, 'No variables yet. Add one or import from StreamElements in Settings.');
      await page.locator('.page-head code', { hasText: '${name}' }).waitFor();

      await button(page, 'New variable').click();
      await dialog(page, 'New variable').waitFor();
      await shows(page, 'Example: set name discord, then use ${discord} in a command response.');
      await page.getByPlaceholder('e.g. discord').fill('discord');
      await page.getByPlaceholder('Text inserted wherever the variable is used').fill('discord.gg/abc');
      await saveAndWait(page, 'New variable');
      const discord = row(page, '${discord}');
      await discord.waitFor();
      assert.deepEqual((await cells(discord)).slice(0, 2), ['${discord}', 'discord.gg/abc']);
      assert.deepEqual(
        (await discord.getByRole('button').allInnerTexts()).map((t) => t.trim()),
        ['Edit', 'Delete'],
      );
      assert.equal(await page.getByRole('switch').count(), 0);

      await discord.getByRole('button', { name: 'Edit' }).click();
      await dialog(page, 'Edit variable').waitFor();
      await field(page, 'Value').fill('discord.gg/xyz');
      await saveAndWait(page, 'Edit variable');
      const [v] = await host.call('list_variables');
      assert.deepEqual([v.name, v.value], ['discord', 'discord.gg/xyz']);

      await page.goto(host.url(`/variables?id=${v.id}`));
      await row(page, '${discord}').waitFor();
      await settle(page);
      assert.equal(await page.getByRole('dialog').count(), 0);

      await row(page, '${discord}').getByRole('button', { name: 'Delete' }).click();
      await shows(page, 'No variables yet. Add one or import from StreamElements in Settings.');
      assert.deepEqual(await host.call('list_variables'), []);
    },
    setUp,
  );
});

// This build of the core has no giveaway runs yet: the test answers the run commands, to see the page use
// their replies.
test('giveaways: the running panel, the draw toast until clicked, a refused draw, Stop', async () => {
  await withApp(
    browser,
    async ({ host, page }) => {
      const gw = await host.call('upsert_giveaway', {
        gw: {
          id: '',
          title: 'Merch drop',
          prize: 'Hoodie',
          entryCommand: '!enter',
          drawCommand: '!pickwinner',
          durationMins: null,
          winnerCount: 2,
          eligibility: 'everyone',
          excludeMods: false,
          confirmEntry: false,
          announceTemplate: '',
          enabled: true,
        },
      });
      const run = {
        giveaway: gw,
        runId: 'r1',
        status: 'open',
        startedAt: new Date().toISOString(),
        endsAt: null,
        entryCount: 3,
        winners: [],
      };
      await answer(page, 'get_active_giveaway', run);
      await answer(page, 'list_giveaway_history', []);
      await page.goto(host.url('/giveaways'));
      await shows(page, 'Running now');
      await shows(page, 'Merch drop · 3 entered');

      await failNext(page, 'draw_giveaway', 'No one has entered yet.');
      const refused = nextInvoke(page, 'draw_giveaway');
      await button(page, 'Pick winner now').click();
      await refused;
      await settle(page);
      assert.equal(await page.locator('.toast').count(), 0, 'a refused draw shows no toast');

      await answer(page, 'draw_giveaway', [
        { userId: '1', login: 'ann' },
        { userId: '2', login: '<b>bob</b>' },
      ]);
      // The page's clock is the test's from here, so "stays" can be seen without waiting.
      await page.clock.install();
      const reload = nextInvoke(page, 'list_giveaways');
      await button(page, 'Pick winner now').click();
      await reload;
      const toast = page.locator('.toast');
      await toast.getByText('Winner: ann, <b>bob</b>', { exact: true }).waitFor();
      await page.clock.runFor(60_000);
      assert.equal(await toast.count(), 1, 'the winners stay until clicked');
      await toast.click();
      await toast.waitFor({ state: 'detached' });
      await page.clock.resume();

      await answer(page, 'draw_giveaway', []);
      await button(page, 'Pick winner now').click();
      await toast.getByText('No winners', { exact: true }).waitFor();

      const stop = nextInvoke(page, 'stop_giveaway');
      await button(page, 'Stop').click();
      await stop;

      // "giveaway-updated" reads the run again.
      await answer(page, 'get_active_giveaway', null);
      await host.emit('giveaway-updated');
      await page.getByText('Running now').waitFor({ state: 'detached' });
    },
    setUp,
  );
});
