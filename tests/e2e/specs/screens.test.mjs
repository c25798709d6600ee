// Screenshots of the wizard and the shell in both themes, and of the narrow layout, for a person to look at
// (written to $QUORVANE_E2E_OUT).

import { after, before, test } from 'node:test';

import { launchBrowser, screenshotPath, withApp } from '../lib/browser.mjs';
import { scriptPendingLogin } from '../lib/twitch.mjs';
import { button, choice, field, link, shows } from '../lib/ui.mjs';

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

for (const theme of ['dark', 'light']) {
  test(`the wizard and the shell in the ${theme} theme`, async () => {
    await withApp(
      browser,
      async ({ host, page }) => {
        await page.goto(host.url('/'));
        await choice(page, 'Walk me through getting started').waitFor();
        await page.waitForFunction((t) => document.documentElement.dataset.theme === t, theme);
        await page.screenshot({ path: screenshotPath(`wizard-welcome-${theme}`) });

        await choice(page, 'I have a Client ID').click();
        await field(page, 'Client ID').fill('screenclient');
        await button(page, 'Continue').click();
        await choice(page, 'A separate bot account').click();
        await button(page, 'Continue with bot setup').click();
        await button(page, 'I have a bot account').click();
        await button(page, 'Next').click();
        await button(page, 'Connect as bot').click();
        await shows(page, 'SCRN-SHOT');
        await page.screenshot({ path: screenshotPath(`wizard-authorize-${theme}`) });

        await host.call('complete_setup');
        await page.goto(host.url('/'));
        await link(page, 'Dashboard').waitFor();
        await page.screenshot({ path: screenshotPath(`shell-${theme}`) });
        await page.setViewportSize({ width: 860, height: 700 });
        await page.screenshot({ path: screenshotPath(`shell-narrow-${theme}`) });
      },
      {
        prepare: async (host) => {
          await host.saveSettings({ theme, channel: 'screenchannel' });
          await scriptPendingLogin(host, 'SCRN-SHOT');
        },
      },
    );
  });
}
