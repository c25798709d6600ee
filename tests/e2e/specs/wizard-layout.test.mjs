// The wizard in the window's default and minimum sizes: on every step its buttons are in view without
// scrolling anything; a step taller than the window scrolls its own content instead.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { WINDOW, launchBrowser, screenshotPath, settle, withApp } from '../lib/browser.mjs';
import { approveLogin, scriptPendingLogin } from '../lib/twitch.mjs';
import { button, choice, field, heading, shows } from '../lib/ui.mjs';

const SIZES = [WINDOW, { width: 900, height: 600 }];

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

// Every button of the step's button row lies inside the view, uncovered, and the page itself does not scroll.
async function assertButtonsInView(page, step) {
  await settle(page);
  const seen = await page.evaluate(() => {
    const root = document.scrollingElement;
    const buttons = [...document.querySelectorAll('.step-buttons button')].map((b) => {
      const r = b.getBoundingClientRect();
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return {
        name: b.textContent.trim(),
        top: Math.round(r.top),
        bottom: Math.round(r.bottom),
        left: Math.round(r.left),
        right: Math.round(r.right),
        uncovered: hit !== null && b.contains(hit),
      };
    });
    // The end of the step's content can be scrolled into view inside the step, and only there.
    const body = document.querySelector('.step-body');
    const last = body?.lastElementChild;
    last?.scrollIntoView({ block: 'end' });
    const reachable = !last || last.getBoundingClientRect().bottom <= body.getBoundingClientRect().bottom + 1;
    body?.scrollTo(0, 0);
    return {
      reachable,
      pageScrolls: root.scrollHeight > root.clientHeight || root.scrollWidth > root.clientWidth || scrollY > 0,
      width: innerWidth,
      height: innerHeight,
      buttons,
    };
  });
  const where = `${step} at ${seen.width}×${seen.height}`;
  assert.equal(seen.pageScrolls, false, `${where}: the page scrolls`);
  assert.equal(seen.reachable, true, `${where}: the end of the content cannot be scrolled to`);
  assert.ok(seen.buttons.length > 0, `${where}: no buttons`);
  for (const b of seen.buttons) {
    const inside = b.top >= 0 && b.left >= 0 && b.bottom <= seen.height && b.right <= seen.width;
    assert.ok(inside, `${where}: "${b.name}" lies at ${JSON.stringify(b)}`);
    assert.ok(b.uncovered, `${where}: "${b.name}" is covered`);
  }
}

for (const size of SIZES) {
  test(`every bot-mode step shows its buttons at ${size.width}×${size.height}`, async () => {
    await withApp(
      browser,
      async ({ host, page }) => {
        await page.goto(host.url('/'));
        await choice(page, 'Walk me through getting started').click();
        await choice(page, 'A separate bot account').click();
        await assertButtonsInView(page, 'account');
        await button(page, 'Continue with bot setup').click();

        await heading(page, 'Create the bot Twitch account').waitFor();
        await assertButtonsInView(page, 'bot create');
        await field(page, 'Bot username (optional reminder)').fill('LayoutBot');
        await button(page, 'I have a bot account').click();

        for (const title of ['Open the Twitch Developer Console', 'Register your application', 'Copy the Client ID']) {
          await heading(page, title).waitFor();
          await assertButtonsInView(page, title);
          if (title === 'Register your application') {
            await page.screenshot({ path: screenshotPath(`wizard-register-${size.width}x${size.height}`) });
          }
          await button(page, 'Next').click();
        }
        await heading(page, 'Paste it here').waitFor();
        await button(page, 'Save & continue').click();
        await shows(page, 'Paste your Client ID to continue.');
        await assertButtonsInView(page, 'paste with its error');
        await field(page, 'Client ID').fill('layoutclient');
        await button(page, 'Save & continue').click();

        await heading(page, 'Make the bot a moderator').waitFor();
        await assertButtonsInView(page, 'bot mod');
        await button(page, 'Next').click();
        await heading(page, 'Your stream channel').waitFor();
        await field(page, 'Channel (streamer username)').fill('layoutchannel');
        await assertButtonsInView(page, 'bot channel');
        await button(page, 'Connect as bot').click();

        await shows(page, 'LAYO-UT01');
        await assertButtonsInView(page, 'authorize');
        await approveLogin(host, { login: 'layoutchannel', userId: '9', displayName: 'LayoutChannel' });
        await button(page, 'Open Quorvane').waitFor();
        await assertButtonsInView(page, 'done with the bot-login warning');
      },
      { viewport: size, prepare: (host) => scriptPendingLogin(host, 'LAYO-UT01') },
    );
  });

  test(`the paste path and my own account show their buttons at ${size.width}×${size.height}`, async () => {
    await withApp(
      browser,
      async ({ host, page }) => {
        await page.goto(host.url('/'));
        await choice(page, 'I have a Client ID').click();
        await field(page, 'Client ID').fill('layoutclient');
        await assertButtonsInView(page, 'paste');
        await button(page, 'Continue').click();
        await choice(page, 'My own account').click();
        await button(page, 'Connect with Twitch').waitFor();
        await assertButtonsInView(page, 'account, own');
        await button(page, 'Connect with Twitch').click();
        await shows(page, 'LAYO-UT02');
        await assertButtonsInView(page, 'authorize, own');
      },
      { viewport: size, prepare: (host) => scriptPendingLogin(host, 'LAYO-UT02') },
    );
  });
}
