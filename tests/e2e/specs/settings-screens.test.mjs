// Screenshots of the settings page in both themes, for a person to look at (written to $QUORVANE_E2E_OUT):
// the two panels with a sign-in waiting, the import preview, the Stream Deck section and the reset dialog.

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { answer, launchBrowser, screenshotPath, withApp } from '../lib/browser.mjs';
import { scriptPendingLogin } from '../lib/twitch.mjs';
import { button, dialog, heading, shows } from '../lib/ui.mjs';
import { writeZip } from '../lib/zip.mjs';

let browser;
let scratch;
before(async () => {
  browser = await launchBrowser();
  scratch = mkdtempSync(join(tmpdir(), 'quorvane-screens-'));
});
after(async () => {
  await browser?.close();
  rmSync(scratch, { recursive: true, force: true });
});

const STATUS = {
  installed: true,
  installPath: '/home/streamer/.config/Elgato/StreamDeck/Plugins/com.quorvane.streamdeck.sdPlugin',
  controlEnabled: true,
  controlPort: 1920,
  controlRunning: true,
  hasToken: true,
  supported: true,
  message: 'Installed. Restart Stream Deck if actions don’t appear, then find Quorvane in the action list.',
};

for (const theme of ['dark', 'light']) {
  test(`the settings page in the ${theme} theme`, async () => {
    const zip = join(scratch, `export-${theme}.zip`);
    writeZip(zip, {
      'custom-commands.json': JSON.stringify([
        { _id: 'c1', command: 'discord', reply: 'Join us at discord.gg/example', accessLevel: 100 },
        { _id: 'c2', command: 'lurk', reply: '{user} is lurking — enjoy!', accessLevel: 100 },
      ]),
      'timers.json': JSON.stringify([{ _id: 't1', name: 'Socials', message: 'Follow everywhere!', interval: 30 }]),
      'variables.json': JSON.stringify([{ _id: 'v1', name: '${discord}', value: 'discord.gg/example' }]),
    });
    await withApp(
      browser,
      async ({ host, page }) => {
        await answer(page, 'get_streamdeck_status', STATUS);
        await page.goto(host.url('/settings'));
        await heading(page, 'Settings').waitFor();
        await page.waitForFunction((t) => document.documentElement.dataset.theme === t, theme);
        await button(page, 'Connect with Twitch').click();
        await button(page, 'Authorize streamer for ads').click();
        await shows(page, 'SHOT-BOTS');
        await page.screenshot({ path: screenshotPath(`settings-${theme}`) });
        await page.getByText('SHOT-BOTS').last().scrollIntoViewIfNeeded();
        await page.screenshot({ path: screenshotPath(`settings-codes-${theme}`) });

        await page.getByText('StreamElements Import', { exact: true }).click();
        await page.getByText('Stream Deck', { exact: true }).click();
        await shows(page, STATUS.message);
        await page.getByText('StreamElements Import', { exact: true }).scrollIntoViewIfNeeded();
        await page.screenshot({ path: screenshotPath(`settings-sections-${theme}`) });
        await host.answerShell({ name: 'shell:open_file', value: zip });
        await button(page, 'Choose ZIP').click();
        await page.getByRole('group', { name: 'Commands (2)' }).waitFor();
        await page.getByText('StreamElements Import', { exact: true }).scrollIntoViewIfNeeded();
        await page.screenshot({ path: screenshotPath(`settings-import-${theme}`) });

        await page.getByText('Reset', { exact: true }).click();
        await button(page, 'Reset Quorvane…').click();
        await button(page, 'Continue').click();
        await dialog(page, 'Confirm reset').waitFor();
        await page.screenshot({ path: screenshotPath(`settings-reset-${theme}`) });

        await button(dialog(page, 'Confirm reset'), 'Cancel').click();
        await page.setViewportSize({ width: 900, height: 600 });
        await page.evaluate(() => window.scrollTo(0, 0));
        await page.screenshot({ path: screenshotPath(`settings-narrow-${theme}`) });
      },
      {
        prepare: async (host) => {
          await host.call('complete_setup');
          await host.saveSettings({ theme, clientId: 'screenclient', channel: 'screenchannel', accountMode: 'bot' });
          await scriptPendingLogin(host, 'SHOT-BOTS');
        },
      },
    );
  });
}
