// The shell around the pages: routes and their fallbacks, the status refresh, the theme, the update notice.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { launchBrowser, nextInvoke, screenshotPath, settle, withApp } from '../lib/browser.mjs';
import { button, heading, link, shows } from '../lib/ui.mjs';

const NAV = [
  ['Dashboard', '/'],
  ['Commands', '/commands'],
  ['Timers', '/timers'],
  ['Giveaways', '/giveaways'],
  ['Automations', '/automations'],
  ['Media', '/media'],
  ['Variables', '/variables'],
  ['Settings', '/settings'],
];

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

const setUp = { prepare: (host) => host.call('complete_setup') };

function pathname(page) {
  return new URL(page.url()).pathname;
}

// The names of the links marked as the current page.
async function activeLinks(page) {
  const marked = page.getByRole('navigation').locator('a[aria-current="page"]');
  return (await marked.allInnerTexts()).map((t) => t.trim());
}

function theme(page) {
  return page.evaluate(() => document.documentElement.dataset.theme);
}

test('the sidebar, the routes and their fallbacks', async () => {
  await withApp(
    browser,
    async ({ host, page }) => {
      await page.goto(host.url('/'));
      await link(page, 'Dashboard').waitFor();
      await shows(page, 'Local Twitch bot');
      await shows(page, 'Offline');
      const links = page.getByRole('navigation').getByRole('link');
      const names = await links.allInnerTexts();
      assert.deepEqual(names.map((n) => n.trim()), NAV.map(([name]) => name));
      for (const [name, path] of NAV) assert.equal(await link(page, name).getAttribute('href'), path);

      await link(page, 'Timers').click();
      await page.waitForURL((url) => url.pathname === '/timers');

      const cases = [
        ['/import', '/settings', 'Settings'],
        ['/no/such/page', '/', 'Dashboard'],
        ['/commands', '/commands', 'Commands'],
      ];
      for (const [from, to, active] of cases) {
        await page.goto(host.url(from));
        await page.waitForURL((url) => url.pathname === to);
        await link(page, 'Dashboard').waitFor();
        assert.equal(pathname(page), to, `${from} shows ${to}`);
        assert.deepEqual(await activeLinks(page), [active], `${from} marks ${active}`);
      }

      // A status change reaches the page as an event; the page reads the status again.
      const refresh = nextInvoke(page, 'get_status');
      await host.call('disconnect_bot');
      assert.equal((await refresh).reply.ok, true);

      // A narrow window: the sidebar is a bar across the top, without its tag and foot, every link in view.
      await page.setViewportSize({ width: 900, height: 700 });
      await page.getByText('Local Twitch bot').waitFor({ state: 'hidden' });
      await page.getByText('Offline', { exact: true }).waitFor({ state: 'hidden' });
      for (const [name] of NAV) {
        const box = await link(page, name).boundingBox();
        const inView = box && box.x >= 0 && box.x + box.width <= 900 && box.y < 200;
        assert.ok(inView, `${name} at ${JSON.stringify(box)}`);
      }
    },
    setUp,
  );
});

// Loads `url` with the start-up's get_status held back, so the theme of the first paint can be read while
// "Loading…" shows; answers the theme then and the theme once the start-up has applied the settings.
async function loadHeld(page, url, settled) {
  let release;
  const gate = new Promise((resolve) => (release = resolve));
  await page.route(
    (u) => u.pathname === '/__bridge/invoke/get_status',
    async (route) => {
      await gate;
      await route.continue();
    },
    { times: 1 },
  );
  await page.goto(url);
  await shows(page, 'Loading…');
  const first = await theme(page);
  release();
  await link(page, 'Dashboard').waitFor();
  await page.waitForFunction((t) => document.documentElement.dataset.theme === t, settled);
  return first;
}

test('a status change made while the page starts up still shows', async () => {
  await withApp(
    browser,
    async ({ host, page }) => {
      // Start-up's own read answers from before a change (the channel was "old"); the change's event came
      // before the shell listened. The shell reads the status again once it listens.
      let real;
      await page.route(
        (url) => url.pathname === '/__bridge/invoke/get_status',
        async (route) => {
          const response = await route.fetch();
          real = await response.json();
          await route.fulfill({ json: { ok: true, value: { ...real.value, channel: 'old' } } });
        },
        { times: 1 },
      );
      await page.goto(host.url('/'));
      await page.getByText('#mychannel', { exact: true }).waitFor();
      assert.equal(real.value.channel, 'mychannel');
    },
    {
      prepare: async (host) => {
        await host.call('complete_setup');
        await host.saveSettings({ channel: 'mychannel' });
      },
    },
  );
});

test('the theme: stored settings apply it, and a reload paints it before the settings arrive', async () => {
  await withApp(
    browser,
    async ({ host, page }) => {
      assert.equal(await loadHeld(page, host.url('/'), 'dark'), 'dark');
      assert.equal(await page.evaluate(() => localStorage.getItem('Quorvane-theme')), 'dark');

      await host.saveSettings({ theme: 'light' });
      assert.equal(await loadHeld(page, host.url('/settings'), 'light'), 'dark');
      assert.equal(await page.evaluate(() => localStorage.getItem('Quorvane-theme')), 'light');
      assert.equal(await loadHeld(page, host.url('/'), 'light'), 'light', 'the reload paints light at once');

      // Only the exact word "light" counts.
      await page.evaluate(() => localStorage.setItem('Quorvane-theme', 'Light'));
      assert.equal(await loadHeld(page, host.url('/'), 'light'), 'dark');
    },
    setUp,
  );
});

test('the update notice: either button stores the version; shown only for a newer, undismissed one', async () => {
  await withApp(
    browser,
    async ({ host, page }) => {
      const notice = heading(page, 'Update available');
      const cases = [
        {
          manifest: {
            version: '0.2.0',
            notes: 'Faster chat. <b>not bold</b>',
            downloadUrl: 'https://downloads.example.test/q',
          },
          press: 'Go to downloads',
          opens: (url) => url === 'https://downloads.example.test/q',
        },
        {
          // Only an https address is opened; otherwise the fixed downloads page.
          manifest: { version: 'v0.2.1', downloadUrl: 'http://downloads.example.test/plain' },
          press: 'Go to downloads',
          opens: (url) => url.startsWith('https://') && url.endsWith('/Quorvane/downloads.html'),
        },
        { manifest: { version: '0.2.2' }, press: 'Not now', opens: null },
      ];
      for (const { manifest, press, opens } of cases) {
        await host.scriptManifest(200, manifest);
        const version = manifest.version.replace(/^v/, '');
        await page.goto(host.url('/'));
        await notice.waitFor();
        await shows(page, `Quorvane ${version} is available. You’re on 0.1.8.`);
        if (manifest.notes) {
          await shows(page, manifest.notes);
          await page.screenshot({ path: screenshotPath('update-notice-dark') });
          await page.mouse.click(5, 5);
          await settle(page);
          assert.equal(await notice.isVisible(), true, 'a click beside the notice does not close it');
        }
        const calls = (await host.shellCalls('shell:open_url')).length;
        const dismissed = nextInvoke(page, 'dismiss_update');
        await button(page, press).click();
        assert.deepEqual((await dismissed).args, { version });
        await notice.waitFor({ state: 'detached' });
        const opened = (
          opens ? await host.shellCallsAtLeast('shell:open_url', calls + 1) : await host.shellCalls('shell:open_url')
        ).slice(calls);
        if (opens) assert.ok(opened.length === 1 && opens(opened[0].args.url), JSON.stringify(opened));
        else assert.deepEqual(opened, []);
        assert.equal((await host.call('check_for_update')).dismissed, true);
      }

      for (const manifest of [{ version: '0.2.2' }, { version: '0.1.8', notes: 'This one.' }]) {
        await host.scriptManifest(200, manifest);
        const check = nextInvoke(page, 'check_for_update');
        await page.goto(host.url('/'));
        assert.equal((await check).reply.ok, true);
        await settle(page);
        assert.equal(await notice.count(), 0, `no notice for ${JSON.stringify(manifest)}`);
      }
    },
    setUp,
  );
});
