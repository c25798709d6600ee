// The settings page's StreamElements import and Stream Deck sections against the real core: a fixture export
// chosen through the scripted file dialog, its preview, the choice of items and the import; the Stream Deck
// plugin installed into the test's own plugins folder, and the control API switch.

import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { answer, launchBrowser, nextInvoke, settle, withApp } from '../lib/browser.mjs';
import { button, field, heading, link, shows } from '../lib/ui.mjs';
import { writeZip } from '../lib/zip.mjs';

let browser;
let scratch;
before(async () => {
  browser = await launchBrowser();
  scratch = mkdtempSync(join(tmpdir(), 'quorvane-import-'));
});
after(async () => {
  await browser?.close();
  rmSync(scratch, { recursive: true, force: true });
});

const setUp = { prepare: (host) => host.call('complete_setup') };

const EXPORT = {
  'export/custom-commands.json': JSON.stringify([
    { _id: 'c1', command: 'hello', reply: 'Hello {user}!', enabled: true, accessLevel: 100 },
    { _id: 'c2', command: 'lurk', reply: '$(user) lurks', enabled: true, accessLevel: 100 },
  ]),
  'export/timers.json': JSON.stringify([
    { _id: 't1', name: 'Socials', message: 'Follow me', interval: 20, enabled: true },
  ]),
  'export/variables.json': JSON.stringify([{ _id: 'v1', name: '${Points}', value: '7' }]),
  'export/chat-alerts.json': JSON.stringify({
    type: 'chatalert',
    settings: { raid: { message: 'Raid by $(user)' } },
  }),
};

async function openSection(page, host, title) {
  await page.goto(host.url('/settings'));
  await heading(page, 'Settings').waitFor();
  await page.getByText(title, { exact: true }).click();
}

function list(page, heading) {
  return page.getByRole('group', { name: heading, exact: true });
}

function items(page, heading) {
  return list(page, heading).getByRole('checkbox');
}

async function checked(page, heading) {
  const boxes = await items(page, heading).all();
  return Promise.all(boxes.map((b) => b.isChecked()));
}

test('StreamElements: the how-to, a preview with every item chosen, None, a choice, skip and overwrite', async () => {
  const zip = join(scratch, 'export.zip');
  const empty = join(scratch, 'empty.zip');
  writeZip(zip, EXPORT);
  writeZip(empty, { 'readme.txt': 'nothing here' });
  await withApp(
    browser,
    async ({ host, page }) => {
      await openSection(page, host, 'StreamElements Import');
      await shows(page, 'Select Commands, Timers, and Variables (or Bot Config / All).');
      await shows(page, 'Click Export, download the ZIP, then Choose ZIP here.');
      for (const name of ['Account → Channels']) {
        const opened = nextInvoke(page, 'shell:open_url');
        await link(page, name).click();
        assert.match((await opened).args.url, /^https:\/\/streamelements\.com\//);
      }
      const site = nextInvoke(page, 'shell:open_url');
      await page.getByRole('button', { name: /^Open / }).click();
      assert.match((await site).args.url, /^https:\/\//);

      // Nothing importable: the native text, no preview.
      await host.answerShell({ name: 'shell:open_file', value: empty });
      const refused = nextInvoke(page, 'parse_streamelements_zip');
      await button(page, 'Choose ZIP').click();
      const nothing = (await refused).reply.error;
      assert.match(nothing, /^Nothing importable found\./);
      await shows(page, nothing);
      assert.equal(await button(page, 'Import selected').count(), 0);
      const [dialogCall] = await host.shellCallsAtLeast('shell:open_file');
      assert.deepEqual(dialogCall.args.filters, [{ name: 'StreamElements export', extensions: ['zip'] }]);

      await host.answerShell({ name: 'shell:open_file', value: zip });
      await button(page, 'Choose ZIP').click();
      await list(page, 'Commands (2)').waitFor();
      assert.equal(await page.getByText(nothing).count(), 0, 'choosing again clears the error');
      for (const [heading, count] of [
        ['Commands (2)', 2],
        ['Timers (1)', 1],
        ['Variables (1)', 1],
        ['Automations (1)', 1],
      ])
        assert.deepEqual(await checked(page, heading), Array(count).fill(true), heading);
      assert.match(await list(page, 'Commands (2)').innerText(), /!hello\s+Hello \{user\}!\s+!lurk\s+\$\(user\) lurks/);
      assert.match(await list(page, 'Timers (1)').innerText(), /Socials · every 20m\s+Follow me/);
      assert.match(await list(page, 'Variables (1)').innerText(), /\$\{points\}\s+7/);
      assert.match(await list(page, 'Automations (1)').innerText(), /SE raid · raid\s+Raid by \$\{user\}/);

      // After "None" the import sends four empty lists.
      await button(page, 'None').click();
      const none = nextInvoke(page, 'import_streamelements');
      await button(page, 'Import selected').click();
      assert.deepEqual((await none).args, {
        path: zip,
        commandIds: [],
        timerIds: [],
        variableIds: [],
        automationIds: [],
        onCollision: 'skip',
      });
      await shows(page, 'Imported 0 commands, 0 timers, 0 variables, 0 automations (skipped 0).');

      // One command, all variables; the preview and the choices stay after the import.
      await items(page, 'Commands (2)').first().click();
      await button(page, 'All variables').click();
      const some = nextInvoke(page, 'import_streamelements');
      await button(page, 'Import selected').click();
      assert.deepEqual((await some).args.commandIds, ['c1']);
      assert.deepEqual((await some).args.variableIds, ['v1']);
      await shows(page, 'Imported 1 commands, 0 timers, 1 variables, 0 automations (skipped 0).');
      assert.deepEqual(await checked(page, 'Commands (2)'), [true, false]);
      assert.deepEqual((await host.call('list_commands')).map((c) => [c.name, c.response]), [
        ['hello', 'Hello ${user}!'],
      ]);

      // A name that exists: skipped, or overwritten.
      await button(page, 'All commands').click();
      await button(page, 'Import selected').click();
      await shows(page, 'Imported 1 commands, 0 timers, 0 variables, 0 automations (skipped 2).');
      await host.call('upsert_command', {
        cmd: { ...(await host.call('list_commands'))[0], response: 'edited here' },
      });
      await field(page, 'If a command or variable name already exists').selectOption({ label: 'Overwrite' });
      await button(page, 'Import selected').click();
      await shows(page, 'Imported 2 commands, 0 timers, 1 variables, 0 automations (skipped 0).');
      assert.deepEqual((await host.call('list_commands')).map((c) => [c.name, c.response]), [
        ['hello', 'Hello ${user}!'],
        ['lurk', '${user} lurks'],
      ]);

      // A cancelled dialog keeps the preview; choosing the export again chooses everything again.
      await host.answerShell({ name: 'shell:open_file', value: null });
      await button(page, 'Choose ZIP').click();
      await settle(page);
      assert.deepEqual(await checked(page, 'Timers (1)'), [false]);
      await host.answerShell({ name: 'shell:open_file', value: zip });
      await button(page, 'Choose ZIP').click();
      await page.waitForFunction(() => document.querySelectorAll('.import-item input:checked').length === 5);
    },
    setUp,
  );
});

test('StreamElements: an export without chat alerts says where to add them', async () => {
  const zip = join(scratch, 'no-alerts.zip');
  writeZip(zip, { 'custom-commands.json': EXPORT['export/custom-commands.json'] });
  await withApp(
    browser,
    async ({ host, page }) => {
      await openSection(page, host, 'StreamElements Import');
      await host.answerShell({ name: 'shell:open_file', value: zip });
      await button(page, 'Choose ZIP').click();
      await list(page, 'Automations (0)').waitFor();
      for (const heading of ['Timers (0)', 'Variables (0)'])
        assert.match(await list(page, heading).innerText(), /\s+None in this ZIP\.$/);
      assert.match(
        await list(page, 'Automations (0)').innerText(),
        /No chat-alert modules found in this ZIP\. .* doesn’t include chat alerts yet — add them under Automations by hand\./,
      );
    },
    setUp,
  );
});

const UNSUPPORTED = {
  installed: false,
  installPath: null,
  controlEnabled: false,
  controlPort: 1920,
  controlRunning: false,
  hasToken: false,
  supported: false,
  message: 'Stream Deck integration is available on Windows and macOS.',
};

test('Stream Deck where it cannot be installed: the status explains, the switch and the button stay off', async () => {
  await withApp(
    browser,
    async ({ host, page }) => {
      await answer(page, 'get_streamdeck_status', UNSUPPORTED);
      await openSection(page, host, 'Stream Deck');
      await shows(page, 'Install the Quorvane plugin so Stream Deck can run commands, automations, giveaways, and media.');
      await shows(page, 'Stream Deck integration is available on Windows and macOS.');
      const control = page.getByRole('checkbox', { name: 'Enable control API (port 1920)', exact: true });
      assert.equal(await control.isDisabled(), true);
      assert.equal(await button(page, 'Install StreamDeck Integration').isDisabled(), true);
      assert.equal(await button(page, 'Refresh status').isEnabled(), true);
    },
    setUp,
  );
});

test('Stream Deck: install into the plugins folder, the connection file, and the control API switch', async (t) => {
  await withApp(
    browser,
    async ({ host, page }) => {
      const probe = await host.invoke('get_streamdeck_status');
      if (!probe.ok && /^command get_streamdeck_status not found$/.test(probe.error)) {
        t.skip('this build of the core has no Stream Deck commands yet');
        return;
      }
      await openSection(page, host, 'Stream Deck');
      await shows(page, 'Plugin not installed. Click Install to add Quorvane actions to Stream Deck.');
      const control = page.getByRole('checkbox', { name: 'Enable control API (port 1920)', exact: true });
      assert.equal(await control.isChecked(), false);

      const install = nextInvoke(page, 'install_streamdeck_plugin');
      await button(page, 'Install StreamDeck Integration').click();
      const installed = await install;
      assert.equal(installed.reply.ok, true, JSON.stringify(installed.reply));
      const status = installed.reply.value;
      await shows(
        page,
        'Stream Deck plugin installed. Restart Stream Deck if Quorvane actions don’t appear in the action list.',
      );
      await shows(page, 'Installed. Restart Stream Deck if actions don’t appear, then find Quorvane in the action list.');
      await shows(page, status.installPath);
      assert.match(status.installPath, /Elgato\/StreamDeck\/Plugins\/com\.quorvane\.streamdeck\.sdPlugin$/);
      assert.equal(await control.isChecked(), true);
      const settings = await host.settings();
      assert.equal(settings.streamDeckControlEnabled, true);
      const connection = JSON.parse(readFileSync(join(status.installPath, 'quorvane-connection.json'), 'utf8'));
      // The port is the one the control server listens on (each test host picks its own).
      assert.deepEqual(Object.keys(connection), ['baseUrl', 'token', 'port']);
      assert.equal(connection.baseUrl, `http://127.0.0.1:${connection.port}`);
      assert.equal(connection.token, settings.streamDeckToken);
      assert.match(settings.streamDeckToken, /^[0-9a-f]{32}$/);

      await control.click();
      await shows(page, 'Control API disabled.');
      await shows(page, 'Plugin installed. Enable the control API so Stream Deck can reach Quorvane.');
      assert.equal((await host.settings()).streamDeckControlEnabled, false);
      await control.click();
      await shows(page, 'Control API enabled.');
      assert.equal(await control.isChecked(), true);

      // The page's copy came from the native side, so a later Save keeps the switch and the token.
      await page.getByRole('region', { name: 'Twitch' }).getByRole('button', { name: 'Save', exact: true }).click();
      await shows(page, 'Settings saved.');
      const saved = await host.settings();
      assert.equal(saved.streamDeckControlEnabled, true);
      assert.equal(saved.streamDeckToken, settings.streamDeckToken);

      const refresh = nextInvoke(page, 'get_streamdeck_status');
      await button(page, 'Refresh status').click();
      assert.equal((await refresh).reply.value.controlEnabled, true);
    },
    setUp,
  );
});
