// The dashboard against the real core: the status tiles, the connect button's failure, "Say something"
// while disconnected, the chat peek and the activity list with their limits, outside text shown as text,
// and "Open" going to the record's editor inside the page.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { launchBrowser, nextInvoke, settle, withApp } from '../lib/browser.mjs';
import { button, dialog, field, link, shows } from '../lib/ui.mjs';

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

const MARKUP = '<img src=x onerror="window.__injected = 1"><b>bold</b>';

async function tiles(page) {
  const texts = await page.locator('.tile').allInnerTexts();
  return texts.map((t) => t.replace(/\s+/g, ' ').trim());
}

test('dashboard: tiles, connect failure, sending while disconnected, the giveaway panel', async () => {
  await withApp(
    browser,
    async ({ host, page }) => {
      await page.goto(host.url('/'));
      await shows(page, 'Connection, giveaways, and a quick peek at chat.');
      await page.waitForFunction(() => document.querySelectorAll('.tile').length === 3);
      await page.getByText('#mychannel', { exact: true }).waitFor();
      assert.deepEqual(await tiles(page), ['STATUS Offline', 'CHANNEL #mychannel', 'STREAM Offline']);
      await shows(page, 'No giveaway running. Start one from Giveaways.');

      // The core refuses to connect without a signed-in account: its text shows in red under the head.
      const connect = nextInvoke(page, 'connect_bot');
      const refreshed = nextInvoke(page, 'get_status');
      await button(page, 'Connect bot').click();
      const { reply } = await connect;
      await refreshed;
      assert.equal(reply.ok, false);
      await page.getByRole('alert').getByText(reply.error, { exact: true }).waitFor();

      // "Send" stays disabled while disconnected; Enter still sends, and the refusal leaves the text.
      const input = page.getByPlaceholder('Send a chat message as the bot');
      assert.equal(await button(page, 'Send').isDisabled(), true);
      await input.fill('  hello chat  ');
      assert.equal(await button(page, 'Send').isDisabled(), true);
      const sent = nextInvoke(page, 'send_chat');
      await input.press('Enter');
      const send = await sent;
      assert.deepEqual(send.args, { message: 'hello chat' });
      assert.equal(send.reply.ok, false);
      await settle(page);
      assert.equal(await input.inputValue(), '  hello chat  ');
      await input.fill('   ');
      const calls = [];
      page.on('request', (r) => r.url().endsWith('/send_chat') && calls.push(r));
      await input.press('Enter');
      await settle(page);
      assert.equal(calls.length, 0, 'a blank text is not sent');
    },
    {
      prepare: async (host) => {
        await host.call('complete_setup');
        await host.saveSettings({ channel: 'mychannel' });
      },
    },
  );
});

test('dashboard: chat peek and activity limits, text only, Clear, and Open inside the page', async () => {
  await withApp(
    browser,
    async ({ host, page }) => {
      const cmd = await host.call('upsert_command', {
        cmd: {
          id: '',
          name: 'lurk',
          aliases: '',
          response: 'Enjoy the lurk',
          enabled: true,
          permission: 'everyone',
          globalCooldown: 5,
          userCooldown: 15,
          mediaId: null,
        },
      });
      await page.goto(host.url('/'));
      await shows(page, 'Chat will appear here.');
      await shows(page, 'Nothing yet. Triggers will show up here as they fire.');
      assert.equal(await button(page, 'Clear').isDisabled(), true);

      // 42 chat lines: the oldest is pushed out, 41 stay, oldest first; markup stays text.
      await host.emit('chat-message', { user: MARKUP, message: MARKUP });
      for (let i = 2; i <= 42; i++) await host.emit('chat-message', { user: `viewer${i}`, message: `line ${i}` });
      const lines = page.locator('.chat-line');
      await page.getByText('line 42').waitFor();
      await page.waitForFunction(() => document.querySelectorAll('.chat-line').length === 41);
      assert.equal(await lines.first().innerText(), 'viewer2: line 2');
      await host.emit('chat-message', { user: 'first', message: MARKUP });
      await page.locator('.chat-line').last().getByText('first').waitFor();
      assert.equal(await lines.last().innerText(), `first: ${MARKUP}`);
      assert.equal(await page.locator('.chat-peek img, .chat-peek b').count(), 0);

      // 101 entries: the newest first, 100 kept.
      for (let i = 1; i <= 101; i++)
        await host.logActivity({ kind: 'timer', title: `Timer ${i}`, detail: '', path: '/timers' });
      await page.getByText('Timer 101', { exact: true }).waitFor();
      const rows = page.locator('.activity-row');
      await page.waitForFunction(() => document.querySelectorAll('.activity-row').length === 100);
      assert.match(await rows.first().innerText(), /Timer\s+Timer 101/);
      assert.equal(await page.getByText('Timer 1', { exact: true }).count(), 0);
      await button(page, 'Clear').click();
      await shows(page, 'Nothing yet. Triggers will show up here as they fire.');

      await host.logActivity({ kind: 'ad_break', title: 'Ad break', detail: '', path: '/' });
      await host.logActivity({
        kind: 'command',
        title: '!lurk',
        detail: `by ${MARKUP}`,
        path: '/commands',
        entityId: cmd.id,
      });
      const entry = rows.first();
      await entry.getByText('!lurk', { exact: true }).waitFor();
      assert.equal(await entry.locator('.activity-kind').innerText(), 'Command');
      assert.equal(await entry.getByText(`by ${MARKUP}`, { exact: true }).count(), 1);
      assert.match(await entry.locator('.activity-time').innerText(), /^\d\d.\d\d.\d\d/);
      assert.equal(await rows.nth(1).locator('.activity-kind').innerText(), 'ad_break');
      const open = entry.getByRole('link', { name: 'Open', exact: true });
      assert.equal(await open.getAttribute('title'), 'Open Command');
      assert.equal(await open.getAttribute('href'), `/commands?id=${encodeURIComponent(cmd.id)}`);
      assert.equal(await page.evaluate(() => window.__injected), undefined);

      // Open: through the history, without a reload; the deep link opens the editor and leaves the address.
      await page.evaluate(() => (window.__samePage = true));
      await open.click();
      await dialog(page, 'Edit command').waitFor();
      assert.equal(await field(page, 'Name (without !)').inputValue(), 'lurk');
      await page.waitForURL((url) => url.pathname === '/commands' && url.search === '');
      assert.equal(await page.evaluate(() => window.__samePage), true, 'the page was not reloaded');

      // Back on the dashboard, nothing of before is kept.
      await button(page, 'Cancel').click();
      await link(page, 'Dashboard').click();
      await shows(page, 'Chat will appear here.');
      await shows(page, 'Nothing yet. Triggers will show up here as they fire.');
    },
    { prepare: (host) => host.call('complete_setup') },
  );
});
