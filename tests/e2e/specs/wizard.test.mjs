// The first-run wizard on a fresh data folder: both paths, both account modes, their errors.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { launchBrowser, nextInvoke, settle, withApp } from '../lib/browser.mjs';
import { SCOPES, VERIFICATION_URI, approveLogin, denyLogin, scriptPendingLogin } from '../lib/twitch.mjs';
import { assertFocused, button, choice, field, heading, link, recordInvokes, shows } from '../lib/ui.mjs';

const WELCOME =
  'Let’s get Quorvane talking to Twitch. We’ll help you create a free Client ID and connect your account — about two minutes, one time only.';
const ENTER_CODE = 'Enter this code on Twitch, then click Authorize.';
const WAITING = 'Waiting for you to authorize…';
const DONE_TAIL = 'You can import StreamElements later from Settings.';

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

// Clicks `locator` and resolves with the page's next call of `command`.
async function clickAndCall(page, locator, command) {
  const call = nextInvoke(page, command);
  await locator.click();
  return call;
}

async function openQuorvane(page, host) {
  const setup = nextInvoke(page, 'complete_setup');
  await button(page, 'Open Quorvane').click();
  assert.equal((await setup).reply.ok, true);
  await link(page, 'Dashboard').waitFor();
  assert.equal((await host.settings()).setupComplete, true);
}

test('walkthrough with my own account: the guide, an empty Client ID, the login and done', async () => {
  await withApp(browser, async ({ host, page }) => {
    await scriptPendingLogin(host, 'WDJB-MJHT');
    await page.goto(host.url('/'));
    await heading(page, 'Quorvane').waitFor();
    await shows(page, WELCOME);
    await choice(page, 'I have a Client ID').waitFor();

    await choice(page, 'Walk me through getting started').click();
    await shows(page, 'Bot or your own account?');
    await shows(page, 'Who should appear in chat when Quorvane replies?');
    const mode = await clickAndCall(page, choice(page, 'My own account'), 'save_settings');
    assert.equal(mode.args.settings.accountMode, 'streamer');
    await button(page, 'Continue').click();

    const guide = [
      ['Open the Twitch Developer Console', 'Open Twitch Developer Console'],
      ['Register your application', 'Open register form'],
      ['Copy the Client ID', 'Open my applications list'],
    ];
    for (const [i, [title, opener]] of guide.entries()) {
      await heading(page, title).waitFor();
      await shows(page, `Getting started · Step ${i + 1} of 4`);
      const opened = await clickAndCall(page, button(page, opener), 'shell:open_url');
      assert.match(opened.args.url, /^https:\/\/[^/]*twitch\.tv\//);
      if (i === 0) await shows(page, 'Log in as your streamer account if asked.');
      if (i === 1) {
        for (const value of ['Pick any name you like', 'https://localhost', 'Chat Bot', 'Public']) {
          await shows(page, value);
        }
      }
      await button(page, 'Next').click();
    }

    await heading(page, 'Paste it here').waitFor();
    await shows(page, 'Getting started · Step 4 of 4');
    const clientId = field(page, 'Client ID');
    assert.equal(await clientId.getAttribute('placeholder'), 'Paste here');
    await assertFocused(clientId);

    const calls = recordInvokes(page);
    await button(page, 'Save & continue').click();
    await shows(page, 'Paste your Client ID to continue.');
    await settle(page);
    assert.deepEqual(calls, [], 'nothing is saved');
    assert.equal((await host.settings()).clientId, '');

    await clientId.fill('  kimne78kx3ncx6brgo4mv6wki5h1ko  ');
    assert.equal(await clientId.inputValue(), 'kimne78kx3ncx6brgo4mv6wki5h1ko');
    const login = nextInvoke(page, 'start_device_login');
    const opened = nextInvoke(page, 'shell:open_url');
    await button(page, 'Save & continue').click();
    assert.deepEqual((await login).args, { scopes: SCOPES });
    assert.equal((await opened).args.url, VERIFICATION_URI);
    assert.equal((await host.settings()).clientId, 'kimne78kx3ncx6brgo4mv6wki5h1ko');
    const [device] = await host.twitchRequests('/oauth2/device');
    assert.deepEqual(device.form, { client_id: 'kimne78kx3ncx6brgo4mv6wki5h1ko', scopes: SCOPES.join(' ') });

    await shows(page, ENTER_CODE);
    await shows(page, 'Authorize while logged in as your streamer account. Replies will show under that name.');
    await shows(page, 'WDJB-MJHT');
    await shows(page, WAITING);

    await approveLogin(host, { login: 'streamerchan', userId: '42', displayName: 'StreamerChan' });
    await shows(page, `Connected as streamerchan · channel #streamerchan. ${DONE_TAIL}`);
    await openQuorvane(page, host);
  });
});

test('I have a Client ID, bot account: bot steps, a blank channel, Back while authorizing, done', async () => {
  await withApp(browser, async ({ host, page }) => {
    await scriptPendingLogin(host, 'BOTC-ODE1');
    await page.goto(host.url('/'));
    await choice(page, 'I have a Client ID').click();

    await shows(page, 'Paste your Twitch Client ID below.');
    const clientId = field(page, 'Client ID');
    assert.equal(await clientId.getAttribute('placeholder'), 'Looks like: abcdefghijklmnopqrstuvwxyz1234');
    await assertFocused(clientId);
    assert.equal(await button(page, 'Continue').isDisabled(), true);
    await clientId.fill(' abc123 ');
    assert.equal(await clientId.inputValue(), 'abc123');
    const saved = await clickAndCall(page, button(page, 'Continue'), 'save_settings');
    assert.equal(saved.args.settings.clientId, 'abc123');

    await shows(page, 'Bot or your own account?');
    await button(page, 'Back').click();
    await shows(page, 'Paste your Twitch Client ID below.');
    await button(page, 'Continue').click();
    await button(page, 'Connect with Twitch').waitFor();
    const mode = await clickAndCall(page, choice(page, 'A separate bot account'), 'save_settings');
    assert.equal(mode.args.settings.accountMode, 'bot');
    await button(page, 'Continue with bot setup').click();

    await heading(page, 'Create the bot Twitch account').waitFor();
    await shows(page, 'Bot setup · Step 1 of 3 · Create bot');
    const signup = await clickAndCall(page, button(page, 'Open Twitch signup'), 'shell:open_url');
    assert.match(signup.args.url, /^https:\/\/[^/]*twitch\.tv\//);
    await field(page, 'Bot username (optional reminder)').fill(' QuorBot ');
    assert.equal(await field(page, 'Bot username (optional reminder)').inputValue(), 'QuorBot');
    await button(page, 'I have a bot account').click();

    await heading(page, 'Make the bot a moderator').waitFor();
    await shows(page, 'Bot setup · Step 2 of 3 · Mod bot');
    await shows(page, '/mod QuorBot');
    await button(page, 'Next').click();

    await heading(page, 'Your stream channel').waitFor();
    await shows(page, 'Bot setup · Step 3 of 3 · Channel');
    const channel = field(page, 'Channel (streamer username)');
    assert.equal(await channel.getAttribute('placeholder'), 'yourchannel');
    await assertFocused(channel);
    await shows(page, 'Next you’ll authorize while logged into Twitch as QuorBot — not as your streamer.');
    await channel.fill('   ');
    assert.equal(await channel.inputValue(), '   ', 'the channel is not trimmed while typing');
    assert.equal(await button(page, 'Connect as bot').isDisabled(), true);
    await channel.fill(' mychannel ');
    await shows(page, 'Next you’ll authorize while logged into Twitch as QuorBot — not as mychannel.');
    const login = nextInvoke(page, 'start_device_login');
    const stored = await clickAndCall(page, button(page, 'Connect as bot'), 'save_settings');
    assert.equal(stored.args.settings.channel, 'mychannel');
    assert.equal(stored.args.settings.accountMode, 'bot');
    assert.deepEqual((await login).args, { scopes: SCOPES });

    await shows(page, ENTER_CODE);
    await shows(
      page,
      'Twitch must be signed in as QuorBot — not mychannel. Switch accounts in the browser before authorizing, or replies will post as you.',
    );
    await shows(page, 'BOTC-ODE1');
    const again = await clickAndCall(page, button(page, 'Open Twitch again'), 'shell:open_url');
    assert.equal(again.args.url, VERIFICATION_URI);

    // The login goes on natively after Back; its success still ends the wizard.
    await button(page, 'Back').click();
    await heading(page, 'Your stream channel').waitFor();
    await approveLogin(host, { login: 'quorbot', userId: '7', displayName: 'QuorBot' });
    await shows(page, `Connected as quorbot · channel #mychannel. ${DONE_TAIL}`);
    const settings = await host.settings();
    assert.equal(settings.botLogin, 'quorbot');
    assert.equal(settings.channel, 'mychannel');
    await openQuorvane(page, host);
  });
});

test('walkthrough with a bot account: the guide inside the bot steps, a refused login, done', async () => {
  await withApp(browser, async ({ host, page }) => {
    await scriptPendingLogin(host, 'GUID-E001');
    await page.goto(host.url('/'));
    await choice(page, 'Walk me through getting started').click();
    await choice(page, 'A separate bot account').click();
    await button(page, 'Continue with bot setup').click();

    await shows(page, 'Bot setup · Step 1 of 4 · Create bot');
    await field(page, 'Bot username (optional reminder)').fill('GuideBot');
    await button(page, 'I have a bot account').click();

    await heading(page, 'Open the Twitch Developer Console').waitFor();
    await shows(page, 'Bot setup · Step 2 of 4 · Client ID');
    await shows(page, 'Client ID · Step 1 of 4');
    await shows(page, 'Log in as GuideBot — not your streamer account.');
    for (let i = 0; i < 3; i++) await button(page, 'Next').click();
    await heading(page, 'Paste it here').waitFor();
    await field(page, 'Client ID').fill('guideclient');
    await button(page, 'Save & continue').click();

    await heading(page, 'Make the bot a moderator').waitFor();
    await shows(page, 'Bot setup · Step 3 of 4 · Mod bot');
    await button(page, 'Back').click();
    await heading(page, 'Paste it here').waitFor();
    await button(page, 'Save & continue').click();
    await button(page, 'Next').click();

    await shows(page, 'Bot setup · Step 4 of 4 · Channel');
    await field(page, 'Channel (streamer username)').fill('guidechannel');
    await denyLogin(host);
    await button(page, 'Connect as bot').click();
    await shows(page, ENTER_CODE);
    await shows(page, 'Authorization failed: {"status":400,"message":"authorization denied"}');

    await button(page, 'Back').click();
    await approveLogin(host, { login: 'guidebot', userId: '8', displayName: 'GuideBot' });
    await button(page, 'Connect as bot').click();
    await shows(page, `Connected as guidebot · channel #guidechannel. ${DONE_TAIL}`);
    await openQuorvane(page, host);
  });
});

test('a stored Client ID starts at paste; my own account connects with Twitch at once', async () => {
  await withApp(
    browser,
    async ({ host, page }) => {
      await page.goto(host.url('/'));
      await shows(page, 'Paste your Twitch Client ID below.');
      assert.equal(await field(page, 'Client ID').inputValue(), 'storedclient');
      await button(page, 'Continue').click();
      await choice(page, 'My own account').click();
      const login = nextInvoke(page, 'start_device_login');
      await button(page, 'Connect with Twitch').click();
      assert.deepEqual((await login).args, { scopes: SCOPES });
      await shows(page, 'PAST-E001');
      await approveLogin(host, { login: 'pastechan', userId: '9', displayName: 'PasteChan' });
      await shows(page, `Connected as pastechan · channel #pastechan. ${DONE_TAIL}`);
      await openQuorvane(page, host);
    },
    {
      prepare: async (host) => {
        await host.saveSettings({ clientId: 'storedclient' });
        await scriptPendingLogin(host, 'PAST-E001');
      },
    },
  );
});

test('a bot login equal to the channel but for case: the warning and "Connect as bot instead"', async () => {
  await withApp(
    browser,
    async ({ host, page }) => {
      await page.goto(host.url('/'));
      await button(page, 'Continue').click();
      await button(page, 'Continue with bot setup').click();
      await button(page, 'I have a bot account').click();
      await button(page, 'Next').click();
      assert.equal(await field(page, 'Channel (streamer username)').inputValue(), 'mychannel');
      await button(page, 'Connect as bot').click();
      await shows(page, ENTER_CODE);
      await approveLogin(host, { login: 'MyChannel', userId: '10', displayName: 'MyChannel' });
      await shows(page, `Connected as MyChannel · channel #mychannel. ${DONE_TAIL}`);
      await shows(
        page,
        'Bot login matches your channel — you authorized as the streamer. Connect again while logged into Twitch as the bot.',
      );
      await button(page, 'Connect as bot instead').click();
      await heading(page, 'Create the bot Twitch account').waitFor();
    },
    {
      prepare: async (host) => {
        await host.saveSettings({ clientId: 'botclient', accountMode: 'bot', channel: 'mychannel' });
        await scriptPendingLogin(host, 'SAME-NAME');
      },
    },
  );
});
