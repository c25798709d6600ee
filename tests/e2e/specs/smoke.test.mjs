// The test host serves the shipped UI, guards its bridge, and the page reaches the real core through it.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { launchBrowser, nextInvoke, withApp } from '../lib/browser.mjs';
import { startHost } from '../lib/host.mjs';

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

test('the host refuses requests without its token or from another origin', async () => {
  const host = await startHost();
  try {
    const cases = [
      { headers: {}, status: 403 },
      { headers: { 'X-Quorvane-Test-Token': 'wrong' }, status: 403 },
      { headers: { 'X-Quorvane-Test-Token': host.token, Origin: 'http://localhost:1' }, status: 403 },
      { headers: { Cookie: `quorvane_test_token=${host.token}`, Origin: host.origin }, status: 200 },
      { headers: { 'X-Quorvane-Test-Token': host.token }, status: 200 },
    ];
    for (const { headers, status } of cases) {
      const res = await fetch(host.url('/__bridge/invoke/get_status'), { method: 'POST', headers, body: '{}' });
      assert.equal(res.status, status, JSON.stringify(headers));
    }
  } finally {
    await host.stop();
  }
});

test('the UI files are served as the desktop shell serves them', async () => {
  const host = await startHost();
  try {
    const get = (path) => fetch(host.url(path), { headers: { 'X-Quorvane-Test-Token': host.token } });
    const index = await (await get('/')).text();
    assert.match(index, /<div id="root"><\/div>/);
    for (const path of ['/index.html', '/settings', '/no/such/file']) {
      assert.equal(await (await get(path)).text(), index, path);
    }
    const logo = await get('/sentinel.svg');
    assert.equal(logo.headers.get('content-type'), 'image/svg+xml');
  } finally {
    await host.stop();
  }
});

test('the page starts, reads the status through the bridge and shows the connection', async () => {
  await withApp(
    browser,
    async ({ page, host }) => {
      const status = nextInvoke(page, 'get_status');
      await page.goto(host.url('/'));
      const { reply } = await status;
      assert.equal(reply.ok, true);
      assert.equal(reply.value.setupComplete, true);
      assert.equal(await page.title(), 'Quorvane');
      // The sidebar's connection line (the dashboard's tiles say it too).
      await page.getByRole('complementary').getByText('Offline', { exact: true }).waitFor();
    },
    { prepare: (host) => host.call('complete_setup') },
  );
});

test('shell services: a dialog waits for an answer from the test, other services answer at once', async () => {
  const host = await startHost();
  try {
    const confirm = host.invoke('shell:confirm', { message: 'Delete?', title: null });
    const url = { url: 'https://example.test/' };
    assert.deepEqual(await host.invoke('shell:open_url', url), { ok: true, value: null });
    await host.answerShell({ name: 'shell:open_file', value: '/tmp/backup.quorvane' });
    assert.deepEqual(await host.invoke('shell:open_file', {}), { ok: true, value: '/tmp/backup.quorvane' });
    await host.answerShell({ name: 'shell:open_url', error: 'no browser' });
    assert.deepEqual(await host.invoke('shell:open_url', url), { ok: false, error: 'no browser' });
    assert.deepEqual(await host.invoke('shell:autostart_is_enabled'), { ok: true, value: false });

    const calls = await host.shellCalls();
    assert.deepEqual(calls[0], { name: 'shell:confirm', args: { message: 'Delete?', title: null } });
    await host.answerShell({ name: 'shell:confirm', value: true });
    assert.deepEqual(await confirm, { ok: true, value: true });
    await assert.rejects(host.answerShell({ name: 'shell:confirm', value: 'yes' }), /answered 400/);
  } finally {
    await host.stop();
  }
});
