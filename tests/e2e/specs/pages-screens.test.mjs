// Screenshots of the dashboard and the record pages with records in them, and of their editors, in both
// themes, for a person to look at (written to $QUORVANE_E2E_OUT). The giveaway run and its history are
// answered by the test where this build of the core has no such commands yet.

import { after, before, test } from 'node:test';

import { answer, launchBrowser, screenshotPath, settle, withApp } from '../lib/browser.mjs';
import { button, dialog, row, shows } from '../lib/ui.mjs';

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

const COMMANDS = [
  ['discord', 'Join us at ${discord}', 'everyone', true],
  ['hype', '', 'sub', true],
  ['so', 'Go follow ${user}! They were last seen streaming something great.', 'mod', false],
];
const TIMERS = [
  ['Hydrate', 'Drink some water, chat!', 15, true],
  ['Socials', 'Follow on all the places — links in the panels below.', 30, false],
];

async function seed(host, theme) {
  await host.call('complete_setup');
  await host.saveSettings({ theme, channel: 'screenchannel' });
  const clip = await host.call('upsert_media', {
    clip: {
      id: '',
      name: 'Airhorn',
      mediaType: 'audio',
      fileName: 'airhorn.mp3',
      durationMs: 3000,
      volume: 80,
      overlayX: 0,
      overlayY: 0,
      overlayW: 12,
      overlayH: 12,
      alwaysShow: false,
      chromaKey: '',
      chromaTolerance: 0,
    },
  });
  for (const [name, response, permission, enabled] of COMMANDS)
    await host.call('upsert_command', {
      cmd: {
        id: '',
        name,
        aliases: '',
        response,
        enabled,
        permission,
        globalCooldown: 5,
        userCooldown: 15,
        mediaId: name === 'hype' ? clip.id : null,
      },
    });
  for (const [name, message, intervalMins, enabled] of TIMERS)
    await host.call('upsert_timer', {
      timer: { id: '', name, message, intervalMins, minChatLines: 5, enabled, liveOnly: false },
    });
  for (const [title, prize, durationMins] of [
    ['Merch drop', 'Hoodie', null],
    ['Key giveaway', '', 10],
  ])
    await host.call('upsert_giveaway', {
      gw: {
        id: '',
        title,
        prize,
        entryCommand: '!enter',
        drawCommand: '!pickwinner',
        durationMins,
        winnerCount: 1,
        eligibility: 'everyone',
        excludeMods: false,
        confirmEntry: false,
        announceTemplate: '🎉 Congratulations ${winner}! You won ${prize}! (${entries} entered)',
        enabled: true,
      },
    });
  for (const [name, value] of [
    ['discord', 'discord.gg/quorvane'],
    ['schedule', 'Mon, Wed, Fri at 7pm'],
  ])
    await host.call('upsert_variable', { var: { id: '', name, value } });
}

async function answerRuns(page) {
  const now = Date.now();
  await answer(page, 'get_active_giveaway', {
    giveaway: {
      id: 'g1',
      title: 'Merch drop',
      prize: 'Hoodie',
      entryCommand: '!enter',
      drawCommand: '!pickwinner',
      durationMins: 10,
      winnerCount: 1,
      eligibility: 'everyone',
      excludeMods: false,
      confirmEntry: false,
      announceTemplate: '',
      enabled: true,
    },
    runId: 'r2',
    status: 'open',
    startedAt: new Date(now - 60_000).toISOString(),
    endsAt: new Date(now + 540_000).toISOString(),
    entryCount: 17,
    winners: [],
  });
  await answer(page, 'list_giveaway_history', [
    {
      runId: 'r1',
      giveawayId: 'g1',
      title: 'Merch drop',
      prize: 'Hoodie',
      startedAt: new Date(now - 86_400_000).toISOString(),
      endsAt: null,
      entryCount: 42,
      winners: [
        { userId: '1', login: 'luckyviewer' },
        { userId: '2', login: 'second_place' },
      ],
    },
    {
      runId: 'r0',
      giveawayId: 'g2',
      title: 'Key giveaway',
      prize: '',
      startedAt: new Date(now - 172_800_000).toISOString(),
      endsAt: null,
      entryCount: 3,
      winners: [],
    },
  ]);
}

for (const theme of ['dark', 'light']) {
  test(`the dashboard and the record pages in the ${theme} theme`, async () => {
    await withApp(
      browser,
      async ({ host, page }) => {
        await answerRuns(page);
        await page.goto(host.url('/'));
        await shows(page, 'Connection, giveaways, and a quick peek at chat.');
        await page.waitForFunction((t) => document.documentElement.dataset.theme === t, theme);
        const chat = [
          ['NightOwl', 'hi chat!'],
          ['<b>markup</b>', 'this <i>stays</i> text'],
          ['Streamer_Fan_99', 'when is the next giveaway? I have been waiting all week for the hoodie'],
        ];
        for (const [user, message] of chat) await host.emit('chat-message', { user, message });
        const entries = [
          ['chat', 'Bot message', 'Welcome in!', '/', null],
          ['giveaway', 'Merch drop', 'Started', '/giveaways', 'g1'],
          ['automation', 'Raid thanks', 'raid from someone', '/automations', 'a1'],
          ['media', 'Airhorn', '', '/media', 'm1'],
          ['timer', 'Hydrate', 'Drink some water, chat!', '/timers', 't1'],
          ['command', '!discord', 'by NightOwl — Join us at discord.gg/quorvane, say hi!', '/commands', 'c1'],
        ];
        for (const [kind, title, detail, path, entityId] of entries)
          await host.logActivity({ kind, title, detail, path, entityId });
        await page.getByText('!discord', { exact: true }).waitFor();
        await shows(page, 'Merch drop');
        await page.screenshot({ path: screenshotPath(`dashboard-${theme}`) });

        for (const [path, title] of [
          ['/commands', '!discord'],
          ['/timers', 'Hydrate'],
          ['/giveaways', 'Key giveaway'],
          ['/variables', '${discord}'],
        ]) {
          await page.goto(host.url(path));
          await row(page, title).first().waitFor();
          await settle(page);
          await page.screenshot({ path: screenshotPath(`${path.slice(1)}-${theme}`), fullPage: true });
        }

        await page.setViewportSize({ width: 860, height: 700 });
        for (const path of ['/', '/commands']) {
          await page.goto(host.url(path));
          await page.getByRole('link', { name: 'Dashboard', exact: true }).waitFor();
          await settle(page);
          const name = path === '/' ? 'dashboard' : 'commands';
          await page.screenshot({ path: screenshotPath(`${name}-narrow-${theme}`) });
        }
        await page.setViewportSize({ width: 1180, height: 760 });

        await page.goto(host.url('/commands'));
        await row(page, '!hype').getByRole('button', { name: 'Edit' }).click();
        await dialog(page, 'Edit command').waitFor();
        await page.screenshot({ path: screenshotPath(`commands-editor-${theme}`) });
        await page.goto(host.url('/giveaways'));
        await button(page, 'New giveaway').click();
        await dialog(page, 'New giveaway').waitFor();
        await page.screenshot({ path: screenshotPath(`giveaways-editor-${theme}`) });
        await page.goto(host.url('/timers'));
        await button(page, 'New timer').click();
        await dialog(page, 'New timer').waitFor();
        await page.screenshot({ path: screenshotPath(`timers-editor-${theme}`) });
      },
      { prepare: (host) => seed(host, theme) },
    );
  });
}
