import { describe, expect, test } from 'vitest';

import type { AppSettings, BackupPreview, DeviceCodeInfo, RestoreOptions, UpdateInfo } from '../api/records';
import {
  adsButtonLabel,
  canAuthorizeAds,
  canConnect,
  connectedMessage,
  initialSettingsState,
  mergeAll,
  resetConfirmed,
  restoreQuestion,
  SettingsController,
  settingsToSave,
  type SettingsState,
} from './settings';
import { defaultSettings } from './wizard';

const BOT_CODE: DeviceCodeInfo = {
  userCode: 'BOTS-CODE',
  verificationUri: 'https://www.twitch.tv/activate',
  interval: 5,
  expiresIn: 1800,
};
const ADS_CODE: DeviceCodeInfo = { ...BOT_CODE, userCode: 'ADSS-CODE' };
const PREVIEW: BackupPreview = {
  commands: 3,
  timers: 2,
  giveaways: 1,
  automations: 0,
  variables: 4,
  exportedAt: '2026-12-01T10:00:00Z',
};

function update(latest: string, available: boolean): UpdateInfo {
  return {
    currentVersion: '0.1.8',
    latestVersion: latest,
    updateAvailable: available,
    dismissed: false,
    downloadUrl: 'https://example.test/dl',
    notes: null,
  };
}

interface Options {
  stored?: Partial<AppSettings>;
  fail?: Partial<Record<string, string>>; // service name → its error text
  check?: UpdateInfo;
  savePath?: string | null;
  openPath?: string | null;
  answer?: boolean;
}

// A settings page over fake services that record every call; the "database" is `stored`.
function harness(options: Options = {}) {
  const stored: AppSettings = { ...defaultSettings('dark'), clientId: 'cid', ...options.stored };
  options = { savePath: '/b.quorvane', openPath: '/b.quorvane', ...options };
  const calls: string[] = [];
  const saved: AppSettings[] = [];
  const restored: RestoreOptions[] = [];
  let autostart = false;
  const step = async <T>(name: string, value: () => T): Promise<T> => {
    calls.push(name);
    const error = options.fail?.[name];
    if (error !== undefined) throw error;
    return value();
  };
  const c = new SettingsController({
    getSettings: () => step('get_settings', () => ({ ...stored })),
    saveSettings: (s) =>
      step('save_settings', () => {
        saved.push(s);
        Object.assign(stored, s);
        return null;
      }),
    startDeviceLogin: () => step('start_device_login', () => BOT_CODE),
    startStreamerAdsLogin: () => step('start_streamer_ads_login', () => ADS_CODE),
    logout: () => step('logout', () => null),
    connectBot: () => step('connect_bot', () => null),
    disconnectBot: () => step('disconnect_bot', () => null),
    getAppVersion: () => step('get_app_version', () => '0.1.8'),
    checkForUpdate: () => step('check_for_update', () => options.check ?? update('0.1.8', false)),
    exportBackup: (path) => step(`export_backup ${path}`, () => null),
    previewBackup: (path) => step(`preview_backup ${path}`, () => PREVIEW),
    restoreBackup: (o) =>
      step('restore_backup', () => {
        restored.push(o);
        return null;
      }),
    resetApp: () => step('reset_app', () => null),
    isAutostartEnabled: () => step('autostart?', () => autostart),
    setAutostart: (on) =>
      step(`autostart ${on}`, () => {
        autostart = on;
        return null;
      }),
    saveBackupDialog: () => step('save dialog', () => options.savePath ?? null),
    openBackupDialog: () => step('open dialog', () => options.openPath ?? null),
    confirm: (message) => step(`confirm ${message}`, () => options.answer ?? true),
    openUrl: (url) => void calls.push(`open ${url}`),
    openDownloads: (url) => void calls.push(`downloads ${url}`),
    applyTheme: (theme) => void calls.push(`theme ${theme}`),
    reload: () => void calls.push('reload'),
  });
  return { c, calls, saved, stored, restored, options };
}

async function started(options: Options = {}) {
  const h = harness(options);
  await h.c.start();
  h.calls.length = 0;
  return h;
}

function state(change: Partial<SettingsState>, settings: Partial<AppSettings> = {}): SettingsState {
  return { ...initialSettingsState(), settings: { ...defaultSettings('dark'), ...settings }, ...change };
}

describe('settings page texts and switches', () => {
  test.each([
    { mode: 'bot', botLogin: 'MyChannel', channel: 'mychannel', long: true },
    { mode: 'bot', botLogin: 'quorbot', channel: 'mychannel', long: false },
    { mode: 'streamer', botLogin: 'mychannel', channel: 'mychannel', long: false },
    { mode: 'bot', botLogin: '', channel: '', long: false },
  ])('signed in as $botLogin on $channel in $mode mode: the long message $long', (row) => {
    const { mode, botLogin, channel, long } = row;
    const text = connectedMessage({ ...defaultSettings('dark'), accountMode: mode, botLogin, channel });
    if (long)
      expect(text).toBe(
        `Connected as ${botLogin} — that matches your channel. For a separate bot, log out of Twitch in the browser, sign in as the bot account, then connect again.`,
      );
    else expect(text).toBe(`Connected as ${botLogin || 'Twitch user'}.`);
  });

  test.each([
    { change: {}, settings: {}, connect: false, ads: false },
    { change: {}, settings: { clientId: 'x' }, connect: true, ads: false },
    { change: {}, settings: { clientId: 'x', channel: '   ' }, connect: true, ads: false },
    { change: {}, settings: { clientId: 'x', channel: 'chan' }, connect: true, ads: true },
    { change: { botBusy: true }, settings: { clientId: 'x', channel: 'chan' }, connect: false, ads: true },
    { change: { adsBusy: true }, settings: { clientId: 'x', channel: 'chan' }, connect: true, ads: false },
    { change: {}, settings: { clientId: '', channel: 'chan' }, connect: false, ads: false },
  ])('$settings with $change: connect $connect, ads $ads', ({ change, settings, connect, ads }) => {
    const s = state(change, settings);
    expect(canConnect(s)).toBe(connect);
    expect(canAuthorizeAds(s)).toBe(ads);
  });

  test.each([
    { adsCode: ADS_CODE, authorized: true, label: 'Waiting…' },
    { adsCode: null, authorized: true, label: 'Re-authorize streamer for ads' },
    { adsCode: null, authorized: false, label: 'Authorize streamer for ads' },
  ])('the ads button reads $label', ({ adsCode, authorized, label }) => {
    expect(adsButtonLabel(state({ adsCode }, { streamerAdsAuthorized: authorized }))).toBe(label);
  });

  test.each([
    ['RESET', true],
    ['reset', true],
    ['  Reset ', true],
    ['RESETX', false],
    ['RE SET', false],
    ['', false],
  ])('typing %j confirms the reset: %s', (typed, ok) => {
    expect(resetConfirmed(typed)).toBe(ok);
  });

  test('the restore question names every count; a restore merges all five kinds', () => {
    expect(restoreQuestion(PREVIEW)).toBe('Restore 3 commands, 2 timers, 1 giveaways, 0 automations, 4 variables?');
    expect(mergeAll('/x')).toEqual({
      path: '/x',
      includeCommands: true,
      includeTimers: true,
      includeGiveaways: true,
      includeAutomations: true,
      includeVariables: true,
      replace: false,
    });
  });

  test('the channel and the bot login are saved without white space; other fields as typed', () => {
    const typed = { ...defaultSettings('dark'), clientId: ' id ', channel: ' Chan\t', botLogin: '\nbot ' };
    expect(settingsToSave(typed)).toEqual({ ...typed, channel: 'Chan', botLogin: 'bot' });
  });
});

describe('settings page: showing it', () => {
  test('reads the settings, applies their theme, and keeps an available update even when dismissed', async () => {
    const h = harness({ stored: { theme: 'light' }, check: { ...update('0.2.0', true), dismissed: true } });
    await h.c.start();
    expect(h.calls).toEqual(
      expect.arrayContaining(['get_settings', 'theme light', 'autostart?', 'get_app_version', 'check_for_update']),
    );
    expect(h.c.state.settings?.theme).toBe('light');
    expect(h.c.state.version).toBe('0.1.8');
    expect(h.c.state.update?.latestVersion).toBe('0.2.0');
  });

  test('a first check without an update keeps nothing; its failures and the others are ignored', async () => {
    const quiet = await started();
    expect(quiet.c.state.update).toBeNull();
    expect(quiet.c.state.updateLine).toBeNull();
    const failing = harness({ fail: { check_for_update: 'offline', get_app_version: 'x', 'autostart?': 'y' } });
    await failing.c.start();
    expect(failing.c.state.error).toBeNull();
    expect(failing.c.state.version).toBeNull();
    expect(failing.c.state.settings).not.toBeNull();
  });
});

describe('settings page: saving', () => {
  test('Save stores the whole copy with the fields typed so far and says so', async () => {
    const h = await started();
    h.c.edit({ channel: ' NewChan ', botLogin: 'Bot ' });
    expect(h.calls).toEqual([]);
    await h.c.save();
    expect(h.saved.at(-1)).toMatchObject({ channel: 'NewChan', botLogin: 'Bot', clientId: 'cid' });
    expect(h.c.state.settings?.channel).toBe('NewChan');
    expect(h.c.state.message).toBe('Settings saved.');
  });

  test('a failing save shows nothing and puts a switched box back', async () => {
    const h = await started({ fail: { save_settings: 'database is locked' } });
    h.c.edit({ channel: 'typed' });
    await h.c.save();
    expect(h.c.state.message).toBeNull();
    expect(h.c.state.error).toBeNull();
    expect(h.c.state.settings?.channel).toBe('typed');
    await h.c.setTimersLiveOnly(true);
    expect(h.c.state.settings?.timersLiveOnly).toBe(false);
    await h.c.setLightMode(true);
    expect(h.calls.filter((c) => c.startsWith('theme'))).toEqual(['theme light', 'theme dark']);
    expect(h.c.state.settings?.theme).toBe('dark');
  });

  test('Light mode applies the theme at once and saves it with the unsaved edits', async () => {
    const h = await started();
    h.c.edit({ clientId: 'typed-id' });
    await h.c.setLightMode(true);
    expect(h.calls).toEqual(['theme light', 'save_settings']);
    expect(h.saved.at(-1)).toMatchObject({ theme: 'light', clientId: 'typed-id' });
  });

  test.each([
    { on: true, fail: undefined, shown: true, error: null },
    { on: false, fail: undefined, shown: false, error: null },
    { on: true, fail: 'Access denied', shown: false, error: 'Access denied' },
  ])('start with the system switched $on (failure $fail)', async ({ on, fail, shown, error }) => {
    const h = await started({ fail: fail ? { [`autostart ${on}`]: fail } : {} });
    await h.c.setAutostart(on);
    expect(h.c.state.autostart).toBe(shown);
    expect(h.c.state.error).toBe(error);
  });
});

describe('settings page: signing in', () => {
  test('Connect with Twitch saves the typed fields first, keeps the code and opens its page', async () => {
    const h = await started();
    h.c.edit({ clientId: 'new-id', channel: 'chan ' });
    await h.c.connectTwitch();
    expect(h.calls).toEqual(['save_settings', 'start_device_login', 'open https://www.twitch.tv/activate']);
    expect(h.stored).toMatchObject({ clientId: 'new-id', channel: 'chan' });
    expect(h.c.state).toMatchObject({ botCode: BOT_CODE, botBusy: true });
    // While waiting the button is disabled; a second click does nothing.
    await h.c.connectTwitch();
    expect(h.calls.filter((c) => c === 'start_device_login')).toHaveLength(1);
  });

  test('a refused start shows its text and frees the button', async () => {
    const h = await started({ fail: { start_device_login: 'Twitch device start failed (400): bad client' } });
    await h.c.connectTwitch();
    expect(h.c.state).toMatchObject({
      error: 'Twitch device start failed (400): bad client',
      botBusy: false,
      botCode: null,
    });
  });

  test('auth-success reads the settings, says who signed in and connects; auth-error shows its text', async () => {
    const h = await started({ stored: { accountMode: 'bot', channel: 'mychannel' } });
    await h.c.connectTwitch();
    h.stored.botLogin = 'MyChannel';
    h.calls.length = 0;
    await h.c.authSuccess();
    expect(h.calls).toEqual(['get_settings', 'connect_bot']);
    expect(h.c.state.message).toMatch(/^Connected as MyChannel — that matches your channel\./);
    expect(h.c.state).toMatchObject({ botCode: null, botBusy: false, error: null });

    await h.c.connectTwitch();
    h.c.authError('Authorization failed: expired');
    expect(h.c.state).toMatchObject({ error: 'Authorization failed: expired', botBusy: false, botCode: null });
  });

  test('Log out forgets the code but keeps a waiting sign-in busy; Cancel frees it', async () => {
    const h = await started();
    await h.c.connectTwitch();
    await h.c.logout();
    expect(h.c.state).toMatchObject({
      botCode: null,
      botBusy: true,
      message: 'Logged out. Use Connect with Twitch to sign in again.',
    });
    expect(canConnect(h.c.state)).toBe(false);
    await h.c.connectTwitch();
    h.c.cancelBot();
    expect(h.c.state).toMatchObject({ botCode: null, botBusy: false });
  });

  test('the ads sign-in: code, success with a reconnect, and an error', async () => {
    const h = await started({ stored: { accountMode: 'bot', channel: 'streamerchan' } });
    await h.c.authorizeAds();
    expect(h.calls).toEqual(['save_settings', 'start_streamer_ads_login', 'open https://www.twitch.tv/activate']);
    expect(h.c.state.adsCode).toEqual(ADS_CODE);
    h.calls.length = 0;
    await h.c.adsAuthSuccess();
    expect(h.calls).toEqual(['get_settings', 'disconnect_bot', 'connect_bot']);
    expect(h.c.state.message).toBe('Streamer ads authorized for streamerchan. Reconnect the bot so ad triggers arm.');
    expect(h.c.state).toMatchObject({ adsCode: null, adsBusy: false });

    await h.c.authorizeAds();
    h.c.cancelAds();
    expect(h.c.state).toMatchObject({ adsCode: null, adsBusy: false });
    await h.c.authorizeAds();
    const refused = 'Authorized as “bot”, but channel is “streamerchan”.';
    h.c.adsAuthError(refused);
    expect(h.c.state).toMatchObject({ adsCode: null, adsBusy: false, error: refused });
  });
});

describe('settings page: updates', () => {
  test.each([
    { check: update('0.1.8', false), line: 'You’re up to date (0.1.8).', kept: true },
    { check: update('0.2.0', true), line: null, kept: true },
  ])('a check answering $check.latestVersion', async ({ check, line, kept }) => {
    const h = await started({ check });
    await h.c.checkForUpdate();
    expect(h.c.state.updateLine).toBe(line);
    expect(h.c.state.update !== null).toBe(kept);
    expect(h.c.state.checking).toBe(false);
  });

  test('"Go to downloads" opens the kept update; a failing check shows its text and drops it', async () => {
    const h = await started({ check: update('0.2.0', true) });
    h.c.goToDownloads();
    expect(h.calls).toEqual(['downloads https://example.test/dl']);
    h.options.fail = { check_for_update: 'Update check failed (HTTP 500)' };
    await h.c.checkForUpdate();
    expect(h.c.state).toMatchObject({ error: 'Update check failed (HTTP 500)', update: null, updateLine: null });
  });
});

describe('settings page: backup and restore', () => {
  test.each([
    { savePath: '/tmp/b.quorvane', calls: ['save dialog', 'export_backup /tmp/b.quorvane'], message: 'Backup saved.' },
    { savePath: null, calls: ['save dialog'], message: null },
  ])('Backup now with the dialog answering $savePath', async ({ savePath, calls, message }) => {
    const h = await started({ savePath });
    await h.c.backupNow();
    expect(h.calls).toEqual(calls);
    expect(h.c.state.message).toBe(message);
  });

  test.each([
    { answer: true, restored: 1, message: 'Backup restored.' },
    { answer: false, restored: 0, message: null },
  ])('Restore answered $answer', async ({ answer, restored, message }) => {
    const h = await started({ answer });
    await h.c.restore();
    expect(h.calls.slice(0, 3)).toEqual([
      'open dialog',
      'preview_backup /b.quorvane',
      'confirm Restore 3 commands, 2 timers, 1 giveaways, 0 automations, 4 variables?',
    ]);
    expect(h.restored).toHaveLength(restored);
    expect(h.c.state.message).toBe(message);
  });

  test('no file chosen, or a file that cannot be read, does nothing', async () => {
    const none = await started({ openPath: null });
    await none.c.restore();
    expect(none.calls).toEqual(['open dialog']);
    const bad = await started({ fail: { 'preview_backup /b.quorvane': 'Invalid backup: missing backup.json' } });
    await bad.c.restore();
    expect(bad.calls).toEqual(['open dialog', 'preview_backup /b.quorvane']);
    expect(bad.c.state).toMatchObject({ message: null, error: null });
  });
});

describe('settings page: reset', () => {
  test('two steps, the typed word, then the reset and a reload', async () => {
    const h = await started();
    h.c.openReset();
    expect(h.c.state.resetStep).toBe(1);
    h.c.resetContinue();
    h.c.setResetText('RESETX');
    await h.c.erase();
    expect(h.calls).toEqual([]);
    h.c.setResetText(' reset ');
    await h.c.erase();
    expect(h.calls).toEqual(['reset_app', 'reload']);
    expect(h.c.state.resetting).toBe(true);
    h.c.closeReset();
    expect(h.c.state.resetStep).toBe(2);
  });

  test('a failing reset shows its text and closes the dialog', async () => {
    const h = await started({ fail: { reset_app: 'database is locked' } });
    h.c.openReset();
    h.c.resetContinue();
    h.c.setResetText('RESET');
    await h.c.erase();
    expect(h.calls).toEqual(['reset_app']);
    expect(h.c.state).toMatchObject({ error: 'database is locked', resetting: false, resetStep: 0 });
  });
});
