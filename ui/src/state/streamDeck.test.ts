import { describe, expect, test } from 'vitest';

import type { AppSettings, StreamDeckStatus } from '../api/records';
import { actionsDisabled, controlPortText, INSTALLED_MESSAGE, StreamDeckController } from './streamDeck';
import { defaultSettings } from './wizard';

function status(change: Partial<StreamDeckStatus> = {}): StreamDeckStatus {
  return {
    installed: false,
    installPath: '/roaming/Elgato/StreamDeck/Plugins/com.quorvane.streamdeck.sdPlugin',
    controlEnabled: false,
    controlPort: 1920,
    controlRunning: false,
    hasToken: false,
    supported: true,
    message: 'Plugin not installed. Click Install to add Quorvane actions to Stream Deck.',
    ...change,
  };
}

describe('Stream Deck section', () => {
  test.each([
    { status: null, installing: false, disabled: true },
    { status: status({ supported: false }), installing: false, disabled: true },
    { status: status(), installing: true, disabled: true },
    { status: status(), installing: false, disabled: false },
  ])('status $status.supported, installing $installing: disabled $disabled', ({ status, installing, disabled }) => {
    expect(actionsDisabled({ status, installing, message: null, error: null })).toBe(disabled);
  });

  test('the port follows the label only while a status is known', () => {
    expect(controlPortText(null)).toBe('');
    expect(controlPortText(status({ controlPort: 2020 }))).toBe(' (port 2020)');
  });

  function harness(fail: Partial<Record<string, string>> = {}) {
    const stored: AppSettings = { ...defaultSettings('dark') };
    const handed: AppSettings[] = [];
    const calls: string[] = [];
    const step = async <T>(name: string, value: () => T) => {
      calls.push(name);
      if (fail[name] !== undefined) throw fail[name];
      return value();
    };
    const c = new StreamDeckController({
      getStatus: () => step('get_streamdeck_status', () => status({ controlEnabled: stored.streamDeckControlEnabled })),
      install: () =>
        step('install_streamdeck_plugin', () => {
          Object.assign(stored, { streamDeckControlEnabled: true, streamDeckToken: 'tok' });
          return status({ installed: true, controlEnabled: true });
        }),
      setControl: (on) =>
        step(`set_streamdeck_control ${on}`, () => {
          Object.assign(stored, { streamDeckControlEnabled: on, streamDeckToken: 'tok' });
          return status({ controlEnabled: on });
        }),
      getSettings: () => step('get_settings', () => ({ ...stored })),
      onSettings: (s) => handed.push(s),
    });
    return { c, calls, handed };
  }

  test('switching the control API hands the page the stored token and switch', async () => {
    const h = harness();
    // Disabled until a status is known.
    await h.c.setControl(true);
    expect(h.calls).toEqual([]);
    await h.c.refresh();
    await h.c.setControl(true);
    expect(h.calls).toEqual(['get_streamdeck_status', 'set_streamdeck_control true', 'get_settings']);
    expect(h.handed.at(-1)).toMatchObject({ streamDeckControlEnabled: true, streamDeckToken: 'tok' });
    expect(h.c.state.message).toBe('Control API enabled.');
    await h.c.setControl(false);
    expect(h.c.state.message).toBe('Control API disabled.');
  });

  test('install keeps the new status, hands the settings on and says to restart Stream Deck', async () => {
    const h = harness();
    await h.c.refresh();
    const running = h.c.install();
    expect(h.c.state.installing).toBe(true);
    await running;
    expect(h.c.state).toMatchObject({ installing: false, message: INSTALLED_MESSAGE, error: null });
    expect(h.c.state.status?.installed).toBe(true);
    expect(h.handed).toHaveLength(1);
  });

  test.each([
    { name: 'install_streamdeck_plugin', install: true },
    { name: 'set_streamdeck_control true', install: false },
  ])('a failing $name shows its text and hands nothing on', async ({ name, install }) => {
    const h = harness({ [name]: 'Bundled Stream Deck plugin not found.' });
    await h.c.refresh();
    await (install ? h.c.install() : h.c.setControl(true));
    expect(h.c.state).toMatchObject({ error: 'Bundled Stream Deck plugin not found.', message: null });
    expect(h.c.state.installing).toBe(false);
    expect(h.handed).toEqual([]);
  });

  test('a failing status read shows its text', async () => {
    const h = harness({ get_streamdeck_status: 'command get_streamdeck_status not found' });
    await h.c.refresh();
    expect(h.c.state).toMatchObject({ status: null, error: 'command get_streamdeck_status not found' });
  });
});
