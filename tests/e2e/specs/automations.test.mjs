// The automations page against the real core: creating and testing an automation of each action type, the
// payload rule when "Then" changes, the "Then" column, a failing test in a native message dialog, and the
// ad-break panel following "status-changed".

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { launchBrowser, nextInvoke, settle, withApp } from '../lib/browser.mjs';
import { button, dialog, field, row, shows } from '../lib/ui.mjs';

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

const CHAT_DEFAULT = 'Thanks for the sub, ${user}!';

function clip(name, mediaType = 'sound') {
  return {
    id: '',
    name,
    mediaType,
    fileName: `${name.toLowerCase()}.mp3`,
    durationMs: 3000,
    volume: 80,
    overlayX: 0,
    overlayY: 0,
    overlayW: 16,
    overlayH: 9,
    alwaysShow: false,
    chromaKey: '',
    chromaTolerance: 64,
  };
}

function automation(name, triggerType, actionType, actionPayload, enabled = true) {
  return { id: '', name, triggerType, actionType, actionPayload, enabled, cooldownSecs: 0 };
}

async function cells(locator) {
  return (await locator.getByRole('cell').allInnerTexts()).map((t) => t.trim());
}

async function saveAndWait(page, title) {
  await button(page, 'Save').click();
  await dialog(page, title).waitFor({ state: 'detached' });
}

// Picks `then` in an open editor and fills the payload (a clip's choice label for play_media).
async function create(page, { name, when, then, payload }) {
  await button(page, 'New automation').click();
  await dialog(page, 'New automation').waitFor();
  await field(page, 'Name').fill(name);
  await field(page, 'When').selectOption({ label: when });
  await field(page, 'Then').selectOption({ label: then });
  if (then === 'Play media (OBS)') await field(page, 'Media clip').selectOption({ label: payload });
  else if (then === 'Send chat message') await field(page, 'Message — use ${user}').fill(payload);
  else await field(page, 'Command or timer name').fill(payload);
  await saveAndWait(page, 'New automation');
  await row(page, name).waitFor();
}

test('an automation of each action type: created, shown in "Then", and tested', async () => {
  await withApp(
    browser,
    async ({ host, page }) => {
      await page.goto(host.url('/automations'));
      await shows(page, 'No automations yet.');
      await shows(page, 'When something happens → chat, toggle a timer/command, or play media in OBS.');
      await page.getByText('OBS browser source:').waitFor();
      assert.equal(await page.getByText('Ad break listener').count(), 0);

      // The new automation's defaults.
      await button(page, 'New automation').click();
      await dialog(page, 'New automation').waitFor();
      assert.equal(await field(page, 'When').locator('option:checked').innerText(), 'Subscribe / resub');
      assert.equal(await field(page, 'Then').locator('option:checked').innerText(), 'Send chat message');
      assert.equal(await field(page, 'Message — use ${user}').inputValue(), CHAT_DEFAULT);
      assert.equal(await field(page, 'Enabled').locator('option:checked').innerText(), 'On');
      await button(page, 'Cancel').click();

      const cases = [
        { name: 'Sub thanks', when: 'Subscribe / resub', then: 'Send chat message', payload: 'Welcome ${user}!' },
        { name: 'Raid horn', when: 'Raid', then: 'Play media (OBS)', payload: 'Airhorn (sound)' },
        { name: 'Hype on', when: 'Cheer / bits', then: 'Enable command (by name)', payload: 'hype' },
        { name: 'Lurk off', when: 'Stream goes live', then: 'Disable command (by name)', payload: 'lurk' },
        { name: 'Water on', when: 'Stream goes live', then: 'Enable timer (by name)', payload: 'Hydrate' },
        { name: 'Socials off', when: 'Stream goes offline', then: 'Disable timer (by name)', payload: 'Socials' },
      ];
      for (const c of cases) await create(page, c);

      const expected = {
        'Sub thanks': ['subscribe', 'chat: Welcome ${user}!'],
        'Raid horn': ['raid', 'play media: Airhorn'],
        'Hype on': ['cheer', 'enable_command: hype'],
        'Lurk off': ['stream_online', 'disable_command: lurk'],
        'Water on': ['stream_online', 'enable_timer: Hydrate'],
        'Socials off': ['stream_offline', 'disable_timer: Socials'],
      };
      for (const [name, [when, then]] of Object.entries(expected)) {
        assert.deepEqual((await cells(row(page, name))).slice(1, 3), [when, then], name);
        await row(page, name).getByText('On', { exact: true }).waitFor();
      }
      const stored = await host.call('list_automations');
      const [airhorn] = await host.call('list_media');
      assert.equal(stored.find((a) => a.name === 'Raid horn').actionPayload, airhorn.id);
      assert.ok(stored.every((a) => a.enabled && a.cooldownSecs === 0));

      // Testing each one runs its action now.
      for (const name of Object.keys(expected)) {
        const testButton = row(page, name).getByRole('button', { name: 'Test' });
        assert.equal(await testButton.getAttribute('title'), 'Run this automation’s action now');
        const reply = nextInvoke(page, 'test_automation');
        await testButton.click();
        const { args, reply: answer } = await reply;
        assert.equal(args.id, stored.find((a) => a.name === name).id);
        assert.equal(answer.ok, true, `${name}: ${answer.error}`);
      }
      const byName = (list) => Object.fromEntries(list.map((r) => [r.name, r.enabled]));
      assert.deepEqual(byName(await host.call('list_commands')), { hype: true, lurk: false });
      assert.deepEqual(byName(await host.call('list_timers')), { Hydrate: true, Socials: false });
      assert.deepEqual(await host.shellCalls('shell:message'), []);
    },
    {
      prepare: async (host) => {
        await host.call('complete_setup');
        await host.call('upsert_media', { clip: clip('Airhorn') });
        for (const [name, enabled] of [
          ['hype', false],
          ['lurk', true],
        ])
          await host.call('upsert_command', {
            cmd: {
              id: '',
              name,
              aliases: '',
              response: 'hi',
              enabled,
              permission: 'everyone',
              globalCooldown: 5,
              userCooldown: 15,
              mediaId: null,
            },
          });
        for (const [name, enabled] of [
          ['Hydrate', false],
          ['Socials', true],
        ])
          await host.call('upsert_timer', {
            timer: { id: '', name, message: 'm', intervalMins: 10, minChatLines: 0, enabled, liveOnly: false },
          });
      },
    },
  );
});

test('the payload rule, a clip named by its name, a disabled test and a failing one', async () => {
  await withApp(
    browser,
    async ({ host, page }) => {
      await page.goto(host.url('/automations'));
      await row(page, 'By name').waitFor();
      // A payload holding a clip's name (any case of its ASCII letters) shows that clip.
      assert.equal((await cells(row(page, 'By name')))[2], 'play media: Bell');
      assert.equal((await cells(row(page, 'Gone clip')))[2], 'play media: no-such-clip');

      // A disabled automation cannot be tested.
      const off = row(page, 'Sleeping').getByRole('button', { name: 'Test' });
      assert.equal(await off.isDisabled(), true);
      assert.equal(await off.getAttribute('title'), 'Enable the automation to test it');
      await row(page, 'Sleeping').getByText('Off', { exact: true }).waitFor();

      await button(page, 'New automation').click();
      await dialog(page, 'New automation').waitFor();
      const then = field(page, 'Then');
      // chat → play_media: the first clip's id.
      await then.selectOption({ label: 'Play media (OBS)' });
      const [bell] = await host.call('list_media');
      assert.equal(await field(page, 'Media clip').locator('option:checked').innerText(), 'Bell (image)');
      const labels = await field(page, 'Media clip').locator('option').allInnerTexts();
      assert.deepEqual(labels, ['Select a clip…', 'Bell (image)', 'Zap (sound)']);
      // play_media → chat: the default message.
      await then.selectOption({ label: 'Send chat message' });
      assert.equal(await field(page, 'Message — use ${user}').inputValue(), CHAT_DEFAULT);
      // chat → enable_timer keeps the text; play_media → disable_command empties it.
      await field(page, 'Message — use ${user}').fill('Hydrate');
      await then.selectOption({ label: 'Enable timer (by name)' });
      assert.equal(await field(page, 'Command or timer name').inputValue(), 'Hydrate');
      await then.selectOption({ label: 'Play media (OBS)' });
      await then.selectOption({ label: 'Disable command (by name)' });
      assert.equal(await field(page, 'Command or timer name').inputValue(), '');
      await then.selectOption({ label: 'Play media (OBS)' });
      await field(page, 'Name').fill('Bell on raid');
      await field(page, 'Enabled').selectOption({ label: 'Off' });
      await saveAndWait(page, 'New automation');
      // The list the page reads again after the save must be in before a row is deleted behind its back.
      await row(page, 'Bell on raid').waitFor();
      const saved = (await host.call('list_automations')).find((a) => a.name === 'Bell on raid');
      assert.deepEqual([saved.actionType, saved.actionPayload, saved.enabled], ['play_media', bell.id, false]);

      // The test of an automation that has gone fails; its text comes in a native message dialog.
      const target = (await host.call('list_automations')).find((a) => a.name === 'By name');
      await host.call('delete_automation', { id: target.id });
      const reply = nextInvoke(page, 'test_automation');
      await row(page, 'By name').getByRole('button', { name: 'Test' }).click();
      assert.equal((await reply).reply.error, 'Automation not found');
      let calls = [];
      for (let i = 0; i < 50 && calls.length === 0; i++) {
        calls = await host.shellCalls('shell:message');
        if (calls.length === 0) await settle(page);
      }
      assert.equal(calls.length, 1);
      assert.equal(calls[0].args.message, 'Automation not found');
    },
    {
      prepare: async (host) => {
        await host.call('complete_setup');
        await host.call('upsert_media', { clip: { ...clip('Bell', 'image'), fileName: 'bell.png' } });
        await host.call('upsert_media', { clip: clip('Zap') });
        for (const a of [
          automation('By name', 'raid', 'play_media', '  BELL '),
          automation('Gone clip', 'raid', 'play_media', 'no-such-clip'),
          automation('Sleeping', 'cheer', 'chat', 'zzz', false),
        ])
          await host.call('upsert_automation', { auto: a });
      },
    },
  );
});

test('the ad-break panel: absent while ad automations are off, its line following "status-changed"', async () => {
  await withApp(
    browser,
    async ({ host, page }) => {
      await page.goto(host.url('/automations'));
      await row(page, 'Midroll').waitFor();
      assert.equal(await page.getByText('Ad break listener').count(), 0);

      // Enabling the ad automation brings the panel.
      const [midroll] = await host.call('list_automations');
      await row(page, 'Midroll').getByRole('button', { name: 'Edit' }).click();
      await field(page, 'Enabled').selectOption({ label: 'On' });
      await saveAndWait(page, 'Edit automation');
      const tail = ' Only midrolls fire — not viewer prerolls.';
      await shows(page, 'Ad break listener');
      await shows(page, 'Connect the bot to arm ad triggers.' + tail);
      assert.equal((await host.call('list_automations'))[0].id, midroll.id);

      // Every "status-changed" reads the status again (the payload is not used): the real status stays
      // disconnected, so a payload claiming more changes nothing.
      const read = nextInvoke(page, 'get_status');
      await host.emit('status-changed', { connected: true, adsListening: true });
      await read;
      await settle(page);
      await shows(page, 'Connect the bot to arm ad triggers.' + tail);
    },
    {
      prepare: async (host) => {
        await host.call('complete_setup');
        await host.call('upsert_automation', { auto: automation('Midroll', 'ad_start', 'chat', 'Ad time!', false) });
      },
    },
  );
});

test('the ad-break panel lines for each status', async () => {
  const status = (change) => ({
    connected: false,
    connecting: false,
    botLogin: null,
    channel: null,
    live: false,
    lastError: null,
    chatLines: 0,
    setupComplete: true,
    adsListening: false,
    adsError: null,
    ...change,
  });
  await withApp(
    browser,
    async ({ host, page }) => {
      const tail = ' Only midrolls fire — not viewer prerolls.';
      const lines = [
        [status({ adsListening: true, connected: true }), 'Armed — listening for midrolls (Run Ad / Ads Manager). Activity logs start and end.'],
        [status({ adsError: 'Ads token missing', connected: true }), 'Ads token missing'],
        [status({ connected: true }), 'Not armed yet — check Activity for auth errors, or reconnect the bot.'],
      ];
      let current = lines[0][0];
      await page.route(
        (url) => url.pathname === '/__bridge/invoke/get_status',
        (route) => route.fulfill({ json: { ok: true, value: current } }),
      );
      await page.goto(host.url('/automations'));
      for (const [s, line] of lines) {
        current = s;
        const read = nextInvoke(page, 'get_status');
        await host.emit('status-changed', s);
        await read;
        await shows(page, line + tail);
      }
    },
    {
      prepare: async (host) => {
        await host.call('complete_setup');
        await host.call('upsert_automation', { auto: automation('Ad over', 'ad_end', 'chat', 'Back!') });
      },
    },
  );
});
