// The dashboard fed by the real native side: the bot signs in against the fake Twitch, connects to the fake
// IRC server, and what viewers type there reaches the chat peek, the activity list and the giveaway panel;
// the draw's announcement goes back to chat.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { launchBrowser, nextInvoke, withApp } from '../lib/browser.mjs';
import { approveLogin, scriptPendingLogin } from '../lib/twitch.mjs';
import { button, shows } from '../lib/ui.mjs';

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

function privmsg(login, userId, text) {
  return `@badge-info=;badges=;display-name=${login};mod=0;subscriber=0;user-id=${userId} ` +
    `:${login.toLowerCase()}!${login.toLowerCase()}@${login.toLowerCase()}.tmi.twitch.tv PRIVMSG #quorbot :${text}`;
}

async function sentLines(host, predicate, deadlineMs = 10_000) {
  const until = Date.now() + deadlineMs;
  for (;;) {
    const { lines } = await host.ircLines();
    if (lines.some(predicate)) return lines;
    if (Date.now() > until) throw new Error(`the bot never sent the line; it sent: ${JSON.stringify(lines)}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

test('dashboard: chat from IRC, a giveaway entered from chat and drawn from the page', async () => {
  await withApp(
    browser,
    async ({ host, page }) => {
      await page.goto(host.url('/'));
      await shows(page, 'Chat will appear here.');

      // Sign in (as the streamer, whose channel the bot then joins) and connect to the fake IRC server.
      await host.call('start_device_login', { scopes: ['chat:read', 'chat:edit'] });
      await approveLogin(host, { login: 'quorbot', userId: '5', displayName: 'QuorBot' });
      // The sign-in finishes on the core's next poll; until then the connect is refused.
      for (let attempt = 0; ; attempt++) {
        const connect = nextInvoke(page, 'connect_bot');
        await button(page, 'Connect bot').click();
        if ((await connect).reply.ok) break;
        if (attempt > 40) throw new Error('the bot did not connect');
        await new Promise((r) => setTimeout(r, 250));
      }
      await sentLines(host, (l) => l.startsWith('JOIN #quorbot'));

      // A viewer's line shows in the chat peek as text.
      await host.ircSend(privmsg('Viewer1', '101', 'hello <b>there</b>'));
      await page.locator('.chat-line', { hasText: 'hello <b>there</b>' }).waitFor();
      assert.equal(await page.locator('.chat-peek b').count(), 0);

      // A giveaway started by the page's native command, entered from chat.
      const gw = await host.call('upsert_giveaway', {
        gw: {
          id: '',
          title: 'Merch drop',
          prize: 'Hoodie',
          entryCommand: '!join',
          drawCommand: '!draw',
          durationMins: null,
          winnerCount: 1,
          eligibility: 'everyone',
          excludeMods: false,
          confirmEntry: true,
          announceTemplate: 'Winner: ${winner} wins ${prize}!',
          enabled: true,
        },
      });
      await host.call('start_giveaway', { id: gw.id });
      await page.getByText('Merch drop', { exact: true }).waitFor();
      await page.getByText('— 0 entered').waitFor();
      await host.ircSend(privmsg('Viewer1', '101', '!join'));
      await page.getByText('— 1 entered').waitFor();
      await page.locator('.activity-row', { hasText: 'Viewer1 entered' }).waitFor();
      await sentLines(host, (l) => l.includes("@Viewer1 you're in!"));

      // Drawn from the dashboard: the panel empties and the announcement goes to chat.
      const draw = nextInvoke(page, 'draw_giveaway');
      await button(page, 'Pick winner').click();
      assert.equal((await draw).reply.ok, true);
      await shows(page, 'No giveaway running. Start one from Giveaways.');
      await sentLines(host, (l) => l === 'PRIVMSG #quorbot :Winner: @viewer1 wins Hoodie!');
    },
    {
      prepare: async (host) => {
        await host.call('complete_setup');
        await host.saveSettings({ clientId: 'liveclient' });
        await scriptPendingLogin(host, 'LIVE-CODE');
      },
    },
  );
});
