// The commands page against the real core: the overlay strip, create, edit with number fields, copy, the
// "On" switch (also when its save fails), delete, a failing save, and the deep link.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { failNext, launchBrowser, nextInvoke, settle, withApp } from '../lib/browser.mjs';
import { button, dialog, field, row, shows, toggle } from '../lib/ui.mjs';

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

const CLIP = {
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
};

async function stored(host) {
  return host.call('list_commands');
}

test('commands: create, edit, copy, switch, delete and deep link against the core', async () => {
  await withApp(
    browser,
    async ({ host, page }) => {
      await page.goto(host.url('/commands'));
      await shows(page, 'No commands yet. Add one or import from StreamElements in Settings.');
      await shows(page, 'Chat triggers like !discord — reply in chat and/or play media in OBS.');

      // The overlay address, copied through the shell.
      const overlay = await host.call('get_overlay_info');
      await page.getByText('OBS browser source:').waitFor();
      await page.locator('code', { hasText: overlay.url }).waitFor();
      await button(page, 'Copy').click();
      await button(page, 'Copied').waitFor();
      assert.deepEqual((await host.shellCallsAtLeast('shell:write_clipboard')).map((c) => c.args), [{ text: overlay.url }]);
      await button(page, 'Copy').waitFor({ timeout: 4000 });

      // New: the defaults, then fractions and blanks in the number fields.
      await button(page, 'New command').click();
      const editor = dialog(page, 'New command');
      await editor.waitFor();
      assert.equal(await field(page, 'Global cooldown (sec)').inputValue(), '5');
      assert.equal(await field(page, 'User cooldown (sec)').inputValue(), '15');
      assert.equal(await toggle(page, 'Enabled').getAttribute('aria-checked'), 'true');
      assert.equal(await field(page, 'Play media in OBS').locator('option:checked').innerText(), 'None');
      await field(page, 'Name (without !)').fill('hello');
      await field(page, 'Aliases (comma-separated)').fill('hi, hey');
      await field(page, 'Chat response — use ${user}, ${channel} (optional if media is set)').fill('Hi ${user}');
      await field(page, 'Play media in OBS').selectOption({ label: 'Airhorn (audio)' });
      await field(page, 'Permission').selectOption({ label: 'Mod+' });
      await field(page, 'Global cooldown (sec)').fill('2.6');
      await field(page, 'User cooldown (sec)').fill('');
      const saved = nextInvoke(page, 'upsert_command');
      await button(page, 'Save').click();
      const { args } = await saved;
      assert.equal(args.cmd.id, '');
      await editor.waitFor({ state: 'detached' });
      const [clip] = await host.call('list_media');
      let [hello] = await stored(host);
      assert.deepEqual(
        { ...hello, id: '' },
        {
          id: '',
          name: 'hello',
          aliases: 'hi, hey',
          response: 'Hi ${user}',
          enabled: true,
          permission: 'mod',
          globalCooldown: 3,
          userCooldown: 0,
          mediaId: clip.id,
        },
      );
      const helloRow = row(page, '!hello');
      await helloRow.waitFor();
      assert.deepEqual(
        (await helloRow.getByRole('cell').allInnerTexts()).slice(0, 4).map((t) => t.trim()),
        ['!hello', 'Hi ${user}', 'Airhorn', 'mod'],
      );

      // Edit: below the minimum and beyond 2^53 become numbers the core takes.
      await helloRow.getByRole('button', { name: 'Edit' }).click();
      await dialog(page, 'Edit command').waitFor();
      assert.equal(await field(page, 'Name (without !)').inputValue(), 'hello');
      await field(page, 'Global cooldown (sec)').fill('-5');
      await field(page, 'User cooldown (sec)').fill('99999999999999999999');
      await field(page, 'Play media in OBS').selectOption({ label: 'None' });
      await button(page, 'Save').click();
      await dialog(page, 'Edit command').waitFor({ state: 'detached' });
      [hello] = await stored(host);
      assert.equal(hello.globalCooldown, 0);
      assert.equal(hello.userCooldown, Number.MAX_SAFE_INTEGER);
      assert.equal(hello.mediaId, null);
      await row(page, '!hello').getByRole('cell', { name: '—', exact: true }).waitFor();

      // Copy: a new, enabled record named hello_copy. Switch hello off first, so the copy's enabled shows.
      const switched = nextInvoke(page, 'upsert_command');
      await toggle(page, 'Toggle !hello').click();
      assert.equal(await toggle(page, 'Toggle !hello').getAttribute('aria-checked'), 'false');
      assert.equal((await switched).args.cmd.enabled, false);
      await helloRow.getByRole('button', { name: 'Copy' }).click();
      await dialog(page, 'New command').waitFor();
      assert.equal(await field(page, 'Name (without !)').inputValue(), 'hello_copy');
      assert.equal(await toggle(page, 'Enabled').getAttribute('aria-checked'), 'true');
      await button(page, 'Save').click();
      await row(page, '!hello_copy').waitFor();
      const all = await stored(host);
      assert.deepEqual(
        all.map((c) => [c.name, c.enabled]),
        [
          ['hello', false],
          ['hello_copy', true],
        ],
      );
      assert.notEqual(all[0].id, all[1].id);

      // A switch whose save fails flips at once, then back when the list is read again.
      await failNext(page, 'upsert_command', 'disk I/O error');
      const reread = nextInvoke(page, 'list_commands');
      await toggle(page, 'Toggle !hello_copy').click();
      await reread;
      await page.waitForFunction(
        () => document.querySelector('[aria-label="Toggle !hello_copy"]')?.getAttribute('aria-checked') === 'true',
      );
      assert.equal((await stored(host))[1].enabled, true);

      // A failing save keeps the editor open with what was typed; Cancel and the backdrop close it.
      await row(page, '!hello_copy').getByRole('button', { name: 'Edit' }).click();
      await field(page, 'Aliases (comma-separated)').fill('again');
      await failNext(page, 'upsert_command', 'database is locked');
      const failed = nextInvoke(page, 'upsert_command');
      await button(page, 'Save').click();
      assert.equal((await failed).reply.ok, false);
      await settle(page);
      await dialog(page, 'Edit command').waitFor();
      assert.equal(await field(page, 'Aliases (comma-separated)').inputValue(), 'again');
      await button(page, 'Cancel').click();
      await dialog(page, 'Edit command').waitFor({ state: 'detached' });
      await row(page, '!hello_copy').getByRole('button', { name: 'Edit' }).click();
      await page.mouse.click(5, 5);
      await dialog(page, 'Edit command').waitFor({ state: 'detached' });
      assert.equal((await stored(host))[1].aliases, 'hi, hey');

      // Delete asks nothing.
      await row(page, '!hello_copy').getByRole('button', { name: 'Delete' }).click();
      await row(page, '!hello_copy').waitFor({ state: 'detached' });
      assert.deepEqual((await stored(host)).map((c) => c.name), ['hello']);
      assert.deepEqual(await host.shellCalls('shell:confirm'), [], 'no question asked');

      // Stored values that no choice holds (a clip that is gone, a permission from elsewhere) show as they
      // are and go back unchanged.
      await host.call('upsert_command', {
        cmd: { ...hello, id: '', name: 'ghost', mediaId: 'gone-clip', permission: 'moderator' },
      });
      await page.reload();
      const ghost = row(page, '!ghost');
      await ghost.waitFor();
      assert.deepEqual(
        (await ghost.getByRole('cell').allInnerTexts()).slice(2, 4).map((t) => t.trim()),
        ['gone-clip', 'moderator'],
      );
      await ghost.getByRole('button', { name: 'Edit' }).click();
      assert.equal(await field(page, 'Play media in OBS').locator('option:checked').innerText(), 'gone-clip');
      assert.equal(await field(page, 'Permission').locator('option:checked').innerText(), 'moderator');
      await button(page, 'Save').click();
      await dialog(page, 'Edit command').waitFor({ state: 'detached' });
      const kept = (await stored(host)).find((c) => c.name === 'ghost');
      assert.deepEqual([kept.mediaId, kept.permission], ['gone-clip', 'moderator']);

      // Deep link: the editor opens on the record, and "id" leaves the address.
      await page.goto(host.url(`/commands?id=${encodeURIComponent(hello.id)}`));
      await dialog(page, 'Edit command').waitFor();
      assert.equal(await field(page, 'Name (without !)').inputValue(), 'hello');
      await page.waitForURL((url) => url.pathname === '/commands' && url.search === '');
    },
    {
      prepare: async (host) => {
        await host.call('complete_setup');
        await host.call('upsert_media', { clip: CLIP });
      },
    },
  );
});
