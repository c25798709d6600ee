// Screenshots of the automations and media pages and their editors in both themes, for a person to look at
// (written to $QUORVANE_E2E_OUT).

import { after, before, test } from 'node:test';

import { fileURLToPath } from 'node:url';

import { launchBrowser, screenshotPath, settle, withApp } from '../lib/browser.mjs';
import { dialog, row, shows } from '../lib/ui.mjs';

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

const FIXTURE_PNG = fileURLToPath(new URL('../fixtures/key-card.png', import.meta.url));

function clip(name, mediaType, change = {}) {
  return {
    id: '',
    name,
    mediaType,
    fileName: `${name.toLowerCase().replace(/ /g, '-')}.bin`,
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

async function seed(host, theme) {
  await host.call('complete_setup');
  await host.saveSettings({ theme, channel: 'screenchannel' });
  const clips = [];
  for (const c of [
    clip('Airhorn', 'sound', { durationMs: 2500, volume: 70 }),
    clip('Channel logo', 'image', { alwaysShow: true, overlayX: 12, overlayW: 4, overlayH: 2 }),
    clip('Confetti', 'gif', { chromaKey: '#00FF00', chromaTolerance: 48, overlayX: 2, overlayY: 1, overlayW: 13, overlayH: 8 }),
    clip('Raid intro', 'video', { durationMs: 12000, volume: 50, overlayX: 4, overlayY: 2, overlayW: 8, overlayH: 5 }),
  ])
    clips.push(await host.call('upsert_media', { clip: c }));
  // A real file, so the editor's preview loads from the overlay server.
  const card = await host.call('import_media', { path: FIXTURE_PNG, name: 'Key card' });
  await host.call('upsert_media', {
    clip: { ...card, chromaKey: '#00FF00', overlayX: 2, overlayY: 1, overlayW: 13, overlayH: 8 },
  });
  for (const [name, triggerType, actionType, actionPayload, enabled] of [
    ['Sub thanks', 'subscribe', 'chat', 'Thanks for the sub, ${user}!', true],
    ['Raid horn', 'raid', 'play_media', clips[0].id, true],
    ['Ad break notice', 'ad_start', 'chat', 'Quick ad break — back in a minute!', true],
    ['Hydrate on live', 'stream_online', 'enable_timer', 'Hydrate', false],
  ])
    await host.call('upsert_automation', {
      auto: { id: '', name, triggerType, actionType, actionPayload, enabled, cooldownSecs: 0 },
    });
}

for (const theme of ['dark', 'light']) {
  test(`the automations and media pages in the ${theme} theme`, async () => {
    await withApp(
      browser,
      async ({ host, page }) => {
        await page.goto(host.url('/automations'));
        await page.waitForFunction((t) => document.documentElement.dataset.theme === t, theme);
        await row(page, 'Raid horn').waitFor();
        await shows(page, 'Ad break listener');
        await settle(page);
        await page.screenshot({ path: screenshotPath(`automations-${theme}`), fullPage: true });
        await row(page, 'Raid horn').getByRole('button', { name: 'Edit' }).click();
        await dialog(page, 'Edit automation').waitFor();
        await page.screenshot({ path: screenshotPath(`automations-editor-${theme}`) });

        await page.goto(host.url('/media'));
        await page.getByText('Key card', { exact: true }).waitFor();
        await settle(page);
        await page.screenshot({ path: screenshotPath(`media-${theme}`), fullPage: true });
        await page
          .getByRole('listitem')
          .filter({ has: page.getByText('Key card', { exact: true }) })
          .getByRole('button', { name: 'Edit' })
          .click();
        await dialog(page, 'Edit media').waitFor();
        await page.screenshot({ path: screenshotPath(`media-editor-${theme}`) });
        await page.waitForFunction(() => document.querySelector('.key-preview img')?.naturalWidth > 0);
        await page.locator('.dialog').evaluate((el) => el.scrollTo(0, el.scrollHeight));
        await settle(page);
        await page.screenshot({ path: screenshotPath(`media-editor-key-${theme}`) });
      },
      { prepare: (host) => seed(host, theme) },
    );
  });
}
