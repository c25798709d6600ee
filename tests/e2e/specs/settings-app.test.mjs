// The settings page's App panel, backups and reset against the real core: start with the system, live-only
// timers, the light theme, the version and the update check; a backup and its restore through the scripted
// native dialogs; the two-step reset back to the setup wizard.

import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { failNext, launchBrowser, nextInvoke, settle, withApp } from '../lib/browser.mjs';
import { button, dialog, field, heading, shows } from '../lib/ui.mjs';

let browser;
let scratch;
before(async () => {
  browser = await launchBrowser();
  scratch = mkdtempSync(join(tmpdir(), 'quorvane-settings-'));
});
after(async () => {
  await browser?.close();
  rmSync(scratch, { recursive: true, force: true });
});

const setUp = { prepare: (host) => host.call('complete_setup') };

function panel(page, name) {
  return page.getByRole('region', { name, exact: true });
}

function checkbox(scope, name) {
  return scope.getByRole('checkbox', { name, exact: true });
}

function theme(page) {
  return page.evaluate(() => document.documentElement.dataset.theme);
}

async function openSettings(page, host) {
  await page.goto(host.url('/settings'));
  await heading(page, 'Settings').waitFor();
}

test('App: start with the system, live-only timers, light mode, the version and the update check', async () => {
  await withApp(
    browser,
    async ({ host, page }) => {
      await host.answerShell({ name: 'shell:autostart_is_enabled', value: true });
      await openSettings(page, host);
      const app = panel(page, 'App');
      await shows(page, 'Version 0.1.8');
      await shows(
        page,
        'Closing the window minimizes to the system tray — your bot keeps running. Use Quit from the tray menu to exit. The bot connects automatically when Quorvane starts.',
      );
      const autostart = checkbox(app, 'Start Quorvane when I sign in');
      assert.equal(await autostart.isChecked(), true);

      // Switching it off asks the shell and shows what the shell then says; a refusal shows its text.
      await autostart.click();
      await settle(page);
      assert.equal(await autostart.isChecked(), false);
      await host.shellCallsAtLeast('shell:autostart_is_enabled', 2); // the state read again after the change
      assert.deepEqual(
        (await host.shellCalls()).map((c) => c.name).filter((n) => n.startsWith('shell:autostart')),
        ['shell:autostart_is_enabled', 'shell:autostart_disable', 'shell:autostart_is_enabled'],
      );
      await host.answerShell({ name: 'shell:autostart_enable', error: 'Access is denied.' });
      await autostart.click();
      await shows(page, 'Access is denied.');
      assert.equal(await autostart.isChecked(), false);

      const liveOnly = await clickAndCall(page, checkbox(app, 'Run timers only while live'), 'save_settings');
      assert.equal(liveOnly.args.settings.timersLiveOnly, true);
      assert.equal((await host.settings()).timersLiveOnly, true);

      // Light mode applies at once, is remembered in the browser and stored with the settings.
      assert.equal(await theme(page), 'dark');
      const light = await clickAndCall(page, checkbox(app, 'Light mode'), 'save_settings');
      assert.equal(light.args.settings.theme, 'light');
      assert.equal(await theme(page), 'light');
      assert.equal(await page.evaluate(() => localStorage.getItem('Quorvane-theme')), 'light');
      assert.equal((await host.settings()).theme, 'light');
      await page.reload();
      await heading(page, 'Settings').waitFor();
      assert.equal(await checkbox(app, 'Light mode').isChecked(), true);
      await clickAndCall(page, checkbox(app, 'Light mode'), 'save_settings');
      assert.equal(await theme(page), 'dark');

      // The update check: the same version is up to date; a failure shows its text.
      await host.scriptManifest(200, { version: '0.1.8' });
      await button(app, 'Check for updates').click();
      await shows(page, 'You’re up to date (0.1.8).');
      await host.scriptManifest(500, 'down');
      await button(app, 'Check for updates').click();
      await page.getByText(/^Update check failed/).waitFor();
      assert.equal(await page.getByText('You’re up to date (0.1.8).').count(), 0);
    },
    setUp,
  );
});

test('App: a dismissed newer version still shows; "Go to downloads" opens its https page only', async () => {
  await withApp(
    browser,
    async ({ host, page }) => {
      await openSettings(page, host);
      const app = panel(page, 'App');
      await shows(page, '0.2.0');
      await shows(page, 'Faster chat.');
      assert.match(await app.innerText(), /Update available: 0\.2\.0/);
      assert.equal(await heading(page, 'Update available').count(), 0, 'no notice for a dismissed version');
      const opened = nextInvoke(page, 'shell:open_url');
      const calls = [];
      page.on('request', (r) => calls.push(new URL(r.url()).pathname));
      await button(app, 'Go to downloads').click();
      assert.equal((await opened).args.url, 'https://downloads.example.test/q');
      assert.equal(calls.filter((p) => p.endsWith('/dismiss_update')).length, 0, 'the update is not dismissed');

      // An address that is not https is never opened: the fixed downloads page is.
      await host.scriptManifest(200, { version: '0.2.1', downloadUrl: 'javascript:alert(1)' });
      await button(app, 'Check for updates').click();
      await shows(page, '0.2.1');
      const fallback = nextInvoke(page, 'shell:open_url');
      await button(app, 'Go to downloads').click();
      assert.match((await fallback).args.url, /^https:\/\/.*\/Quorvane\/downloads\.html$/);
    },
    {
      prepare: async (host) => {
        await host.call('complete_setup');
        await host.scriptManifest(200, {
          version: '0.2.0',
          notes: 'Faster chat.',
          downloadUrl: 'https://downloads.example.test/q',
        });
        await host.call('dismiss_update', { version: '0.2.0' });
      },
    },
  );
});

function command(name) {
  return {
    id: '',
    name,
    aliases: '',
    response: `reply to ${name}`,
    enabled: true,
    permission: 'everyone',
    globalCooldown: 5,
    userCooldown: 15,
    mediaId: null,
  };
}

test('Backup & restore: a backup file, a restore refused and then merged; cancelled dialogs do nothing', async () => {
  const file = join(scratch, 'settings.quorvane');
  await withApp(
    browser,
    async ({ host, page }) => {
      await openSettings(page, host);
      await page.getByText('Backup & restore', { exact: true }).click();
      await shows(page, 'Exports commands, timers, giveaways, automations, and variables (not login tokens).');

      // Cancelled: nothing is written.
      await host.answerShell({ name: 'shell:save_file', value: null });
      await button(page, 'Backup now').click();
      await settle(page);
      const [cancelled] = await host.shellCallsAtLeast('shell:save_file');
      assert.deepEqual(cancelled.args.filters, [{ name: 'Quorvane backup', extensions: ['quorvane'] }]);
      assert.equal(cancelled.args.defaultName, 'backup.quorvane');

      await host.answerShell({ name: 'shell:save_file', value: file });
      const exported = nextInvoke(page, 'export_backup');
      await button(page, 'Backup now').click();
      assert.deepEqual((await exported).args, { path: file });
      await shows(page, 'Backup saved.');
      assert.ok(statSync(file).size > 0);

      const [hello, lurk] = await host.call('list_commands');
      await host.call('delete_command', { id: hello.id });
      await host.call('upsert_command', { cmd: { ...lurk, response: 'changed since the backup' } });

      // The question names what the file holds; "no" restores nothing.
      await host.answerShell({ name: 'shell:open_file', value: file }, { name: 'shell:confirm', value: false });
      await button(page, 'Restore…').click();
      await host.shellCallsAtLeast('shell:confirm', 1);
      const [question] = await host.shellCalls('shell:confirm');
      assert.equal(question.args.message, 'Restore 2 commands, 1 timers, 0 giveaways, 0 automations, 0 variables?');
      const [open] = await host.shellCallsAtLeast('shell:open_file');
      assert.deepEqual(open.args.filters, [{ name: 'Quorvane backup', extensions: ['quorvane', 'zip'] }]);
      await settle(page);
      assert.deepEqual((await host.call('list_commands')).map((c) => c.name), ['lurk']);
      assert.equal(await page.getByText('Backup restored.').count(), 0);

      // A merge gives the restored records new ids; a command name that exists already fails the whole
      // restore, which shows nothing.
      await host.answerShell({ name: 'shell:open_file', value: file }, { name: 'shell:confirm', value: true });
      const refused = nextInvoke(page, 'restore_backup');
      await button(page, 'Restore…').click();
      assert.equal((await refused).reply.error, 'UNIQUE constraint failed: commands.name');
      await settle(page);
      assert.equal(await page.getByText('Backup restored.').count(), 0);
      assert.equal(await page.getByRole('alert').count(), 0);

      // "yes" merges every kind into what exists.
      await host.call('upsert_command', { cmd: { ...lurk, name: 'lurk2', response: 'changed since the backup' } });
      await host.answerShell({ name: 'shell:open_file', value: file }, { name: 'shell:confirm', value: true });
      const restored = nextInvoke(page, 'restore_backup');
      await button(page, 'Restore…').click();
      const restoreCall = await restored;
      assert.equal(restoreCall.reply.ok, true, JSON.stringify(restoreCall.reply));
      assert.deepEqual(restoreCall.args, {
        path: file,
        includeCommands: true,
        includeTimers: true,
        includeGiveaways: true,
        includeAutomations: true,
        includeVariables: true,
        replace: false,
      });
      await shows(page, 'Backup restored.');
      const after = await host.call('list_commands');
      assert.deepEqual(after.map((c) => [c.name, c.response]), [
        ['hello', 'reply to hello'],
        ['lurk', 'reply to lurk'],
        ['lurk2', 'changed since the backup'],
      ]);
      assert.deepEqual((await host.call('list_timers')).map((t) => t.name), ['Hydrate', 'Hydrate']);

      // No file chosen: no preview, no question.
      await host.answerShell({ name: 'shell:open_file', value: null });
      await button(page, 'Restore…').click();
      await host.shellCallsAtLeast('shell:open_file', 4);
      await settle(page);
      assert.equal((await host.shellCalls('shell:confirm')).length, 3);
    },
    {
      prepare: async (host) => {
        await host.call('complete_setup');
        for (const name of ['hello', 'lurk']) await host.call('upsert_command', { cmd: command(name) });
        await host.call('upsert_timer', {
          timer: {
            id: '',
            name: 'Hydrate',
            message: 'Drink!',
            intervalMins: 10,
            minChatLines: 0,
            enabled: true,
            liveOnly: false,
          },
        });
      },
    },
  );
});

test('Reset: two steps, the typed word, a failure, then everything erased and the wizard again', async () => {
  await withApp(
    browser,
    async ({ host, page }) => {
      await openSettings(page, host);
      await page.getByText('Reset', { exact: true }).click();
      await shows(page, 'Erase all Quorvane data on this computer and return to setup. This cannot be undone.');

      await button(page, 'Reset Quorvane…').click();
      const first = dialog(page, 'Reset Quorvane?');
      await first.waitFor();
      for (const line of [
        'This permanently deletes local bot data and logs you out of Twitch. Export a backup first if you want to keep anything.',
        'Commands, timers, giveaways, and winner history',
        'Automations, variables, and media clips',
        'App settings and Twitch connection',
      ])
        await shows(page, line);
      // A click beside the dialog closes it.
      await page.mouse.click(5, 5);
      await first.waitFor({ state: 'detached' });

      await button(page, 'Reset Quorvane…').click();
      await button(first, 'Continue').click();
      const confirm = dialog(page, 'Confirm reset');
      await confirm.waitFor();
      await shows(page, 'Type RESET to confirm. This cannot be undone.');
      const typed = field(confirm, 'Confirmation');
      assert.equal(await typed.getAttribute('placeholder'), 'RESET');
      assert.equal(await typed.evaluate((el) => el === document.activeElement), true);
      const erase = button(confirm, 'Erase everything');
      assert.equal(await erase.isDisabled(), true);
      await typed.fill('RESETX');
      assert.equal(await erase.isDisabled(), true);
      await typed.fill(' reset ');
      assert.equal(await erase.isEnabled(), true);

      // A failing reset shows its text and closes the dialog.
      await failNext(page, 'reset_app', 'database is locked');
      await erase.click();
      await shows(page, 'database is locked');
      await confirm.waitFor({ state: 'detached' });
      assert.equal((await host.call('list_commands')).length, 1);

      // Reopened, the typed text starts empty; the reset reloads the page, which shows the wizard.
      await button(page, 'Reset Quorvane…').click();
      await button(first, 'Continue').click();
      assert.equal(await field(confirm, 'Confirmation').inputValue(), '');
      await field(confirm, 'Confirmation').fill('RESET');
      // The page reloads right after the reply, so only its arrival is awaited (its body goes with the page).
      const reset = page.waitForResponse((r) => new URL(r.url()).pathname === '/__bridge/invoke/reset_app');
      const reloaded = page.waitForEvent('load');
      await button(confirm, 'Erase everything').click();
      await Promise.all([reset, reloaded]);
      await shows(
        page,
        'Let’s get Quorvane talking to Twitch. We’ll help you create a free Client ID and connect your account — about two minutes, one time only.',
      );
      assert.deepEqual(await host.call('list_commands'), []);
      assert.equal((await host.settings()).setupComplete, false);
    },
    {
      prepare: async (host) => {
        await host.call('complete_setup');
        await host.call('upsert_command', { cmd: command('hello') });
      },
    },
  );
});

async function clickAndCall(page, locator, name) {
  const call = nextInvoke(page, name);
  await locator.click();
  return call;
}
