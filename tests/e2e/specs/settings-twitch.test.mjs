// The settings page's Twitch panel against the real core and the fake Twitch: the fields and Save, both
// device-code sign-ins with their success and error events, Cancel and Log out.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { launchBrowser, nextInvoke, settle, withApp } from '../lib/browser.mjs';
import { SCOPES, VERIFICATION_URI, approveLogin, denyLogin, scriptPendingLogin } from '../lib/twitch.mjs';
import { button, field, heading, link, shows } from '../lib/ui.mjs';

const ENTER_CODE = 'Enter this code on Twitch, then click Authorize.';

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

function panel(page, name) {
  return page.getByRole('region', { name, exact: true });
}

async function openSettings(page, host) {
  await page.goto(host.url('/settings'));
  await heading(page, 'Settings').waitFor();
  await shows(page, 'Twitch connection, startup, Stream Deck, StreamElements import, backups, and reset.');
}

test('Save trims the channel and the bot login; Connect with Twitch saves edits first; success and Log out', async () => {
  await withApp(
    browser,
    async ({ host, page }) => {
      await openSettings(page, host);
      const twitch = panel(page, 'Twitch');
      assert.equal(await field(twitch, 'Client ID').inputValue(), 'firstclient');
      assert.equal(await field(twitch, 'Account mode').inputValue(), '0', 'Streamer account');
      await shows(
        page,
        'Ad break automations need a fresh Twitch connect after updating — use Connect with Twitch so channel:read:ads is granted. Only midroll ads fire (Run Ad / Ads Manager), not every preroll.',
      );
      const console = await nextInvokeOf(page, 'shell:open_url', () =>
        link(twitch, 'Twitch Developer Console').click(),
      );
      assert.equal(console.args.url, 'https://dev.twitch.tv/console/apps');

      // Typing changes only the page's copy; Save stores it, the IRC names without white space around them.
      await field(twitch, 'Channel').fill('  MyChannel ');
      await field(twitch, 'Bot login').fill(' QuorBot\t');
      await settle(page);
      assert.equal((await host.settings()).channel, '');
      const saved = await nextInvokeOf(page, 'save_settings', () => button(twitch, 'Save').click());
      assert.equal(saved.args.settings.channel, 'MyChannel');
      assert.equal(saved.args.settings.botLogin, 'QuorBot');
      await shows(page, 'Settings saved.');
      assert.deepEqual(
        [(await host.settings()).channel, (await host.settings()).botLogin],
        ['mychannel', 'quorbot'],
      );
      assert.equal(await field(twitch, 'Channel').inputValue(), 'MyChannel');

      // Unsaved edits are stored before the device code is asked for.
      await field(twitch, 'Client ID').fill('secondclient');
      const login = nextInvoke(page, 'start_device_login');
      const opened = nextInvoke(page, 'shell:open_url');
      await button(twitch, 'Connect with Twitch').click();
      assert.deepEqual((await login).args, { scopes: SCOPES });
      assert.equal((await opened).args.url, VERIFICATION_URI);
      assert.equal((await host.settings()).clientId, 'secondclient');
      const [device] = await host.twitchRequests('/oauth2/device');
      assert.equal(device.form.client_id, 'secondclient');
      await shows(page, ENTER_CODE);
      await shows(page, 'SETS-CODE');
      assert.equal(await button(twitch, 'Waiting…').isDisabled(), true);
      const again = await nextInvokeOf(page, 'shell:open_url', () => button(twitch, 'Open Twitch again').click());
      assert.equal(again.args.url, VERIFICATION_URI);

      const connect = nextInvoke(page, 'connect_bot');
      await approveLogin(host, { login: 'quorbot', userId: '5', displayName: 'QuorBot' });
      await shows(page, 'Connected as quorbot.');
      await connect;
      assert.equal(await page.getByText(ENTER_CODE).count(), 0);
      assert.equal(await button(twitch, 'Connect with Twitch').isEnabled(), true);

      const logout = nextInvoke(page, 'logout');
      await button(twitch, 'Log out').click();
      assert.equal((await logout).reply.ok, true);
      await shows(page, 'Logged out. Use Connect with Twitch to sign in again.');
    },
    {
      prepare: async (host) => {
        await host.call('complete_setup');
        await host.saveSettings({ clientId: 'firstclient' });
        await scriptPendingLogin(host, 'SETS-CODE');
      },
    },
  );
});

test('bot mode: a refused sign-in, Cancel, Log out while one waits, a sign-in as the channel', async () => {
  await withApp(
    browser,
    async ({ host, page }) => {
      await openSettings(page, host);
      const twitch = panel(page, 'Twitch');
      await shows(
        page,
        'Separate bot mode: authorize while logged into Twitch as your bot account — not mychannel. Switch accounts in the browser first if needed.',
      );

      // Twitch refuses: the event's text shows and the button is free again.
      await denyLogin(host);
      await button(twitch, 'Connect with Twitch').click();
      await shows(page, 'Authorization failed: {"status":400,"message":"authorization denied"}');
      assert.equal(await page.getByText(ENTER_CODE).count(), 0);
      assert.equal(await button(twitch, 'Connect with Twitch').isEnabled(), true);

      // Cancel forgets the code on the page only.
      await button(twitch, 'Connect with Twitch').click();
      await shows(page, ENTER_CODE);
      await button(twitch, 'Cancel').click();
      await button(twitch, 'Connect with Twitch').waitFor();
      assert.equal(await button(twitch, 'Connect with Twitch').isEnabled(), true);

      // Log out while a sign-in waits: the code goes, and the button stays disabled until that sign-in's event.
      await button(twitch, 'Connect with Twitch').click();
      await shows(page, ENTER_CODE);
      await button(twitch, 'Log out').click();
      await shows(page, 'Logged out. Use Connect with Twitch to sign in again.');
      assert.equal(await page.getByText(ENTER_CODE).count(), 0);
      assert.equal(await button(twitch, 'Connect with Twitch').isDisabled(), true);

      // The user approves in the browser: the sign-ins started before the logout end with the native error.
      await approveLogin(host, { login: 'MyChannel', userId: '11', displayName: 'MyChannel' });
      await shows(page, 'Signed out while the Twitch login was waiting. Please start it again.');
      await settle(page);
      assert.equal(await button(twitch, 'Connect with Twitch').isEnabled(), true);

      // A sign-in as the channel itself says so, and connects anyway.
      const connect = nextInvoke(page, 'connect_bot');
      await button(twitch, 'Connect with Twitch').click();
      await shows(
        page,
        'Connected as MyChannel — that matches your channel. For a separate bot, log out of Twitch in the browser, sign in as the bot account, then connect again.',
      );
      await connect;
      assert.equal(await page.getByText('Signed out while the Twitch login was waiting. Please start it again.').count(), 0);
      assert.equal(await button(twitch, 'Connect with Twitch').isEnabled(), true);
    },
    {
      prepare: async (host) => {
        await host.call('complete_setup');
        await host.saveSettings({ clientId: 'botclient', accountMode: 'bot', channel: 'mychannel' });
        await scriptPendingLogin(host, 'BOTS-CODE');
      },
    },
  );
});

test('the streamer ads authorization: disabled without a channel, a wrong account, then the streamer', async () => {
  await withApp(
    browser,
    async ({ host, page }) => {
      await openSettings(page, host);
      const twitch = panel(page, 'Twitch');
      const ads = twitch.getByRole('group', { name: 'Ad break triggers' });
      await shows(
        page,
        'Twitch only allows the streamer account to listen for midroll ads. Authorize your channel separately (bot stays used for chat).',
      );
      assert.equal(await button(ads, 'Authorize streamer for ads').isDisabled(), true);
      await field(twitch, 'Channel').fill('   ');
      await settle(page);
      assert.equal(await button(ads, 'Authorize streamer for ads').isDisabled(), true, 'blank counts as empty');

      // The unsaved channel is stored before the authorization starts.
      await field(twitch, 'Channel').fill('streamerchan');
      const start = nextInvoke(page, 'start_streamer_ads_login');
      const opened = nextInvoke(page, 'shell:open_url');
      await button(ads, 'Authorize streamer for ads').click();
      assert.equal((await start).reply.ok, true);
      assert.equal((await opened).args.url, VERIFICATION_URI);
      assert.equal((await host.settings()).channel, 'streamerchan');
      await shows(page, 'Log into Twitch as streamerchan, enter this code, then Authorize.');
      await shows(page, 'ADSS-CODE');
      assert.equal(await button(ads, 'Waiting…').isDisabled(), true);

      await approveLogin(host, { login: 'quorbot', userId: '12', displayName: 'QuorBot' });
      await shows(
        page,
        'Authorized as “quorbot”, but channel is “streamerchan”. Log into Twitch as the streamer and try again.',
      );
      await button(ads, 'Authorize streamer for ads').waitFor();

      await scriptPendingLogin(host, 'ADSS-CODE');
      await button(ads, 'Authorize streamer for ads').click();
      await shows(page, 'ADSS-CODE');
      const reconnect = nextInvoke(page, 'disconnect_bot');
      await approveLogin(host, { login: 'streamerchan', userId: '13', displayName: 'StreamerChan' });
      await shows(page, 'Streamer ads authorized for streamerchan. Reconnect the bot so ad triggers arm.');
      await reconnect;
      await shows(page, 'Streamer ads authorization is saved.');
      await button(ads, 'Re-authorize streamer for ads').waitFor();
      assert.equal((await host.settings()).streamerAdsAuthorized, true);
    },
    {
      prepare: async (host) => {
        await host.call('complete_setup');
        await host.saveSettings({ clientId: 'adsclient', accountMode: 'bot', channel: '' });
        await scriptPendingLogin(host, 'ADSS-CODE');
      },
    },
  );
});

async function nextInvokeOf(page, name, action) {
  const call = nextInvoke(page, name);
  await action();
  return call;
}
