import { describe, expect, test } from 'vitest';

import type { AppSettings, DeviceCodeInfo } from '../api/records';
import {
  accountMainLabel,
  backPatch,
  botProgress,
  defaultSettings,
  guideAccount,
  guideMainLabel,
  guideProgressLabel,
  initialWizardState,
  PASTE_CLIENT_ID_ERROR,
  signedInAsChannel,
  WizardController,
  type WizardState,
} from './wizard';

const CODE: DeviceCodeInfo = {
  userCode: 'ABCD-EFGH',
  verificationUri: 'https://www.twitch.tv/activate',
  interval: 5,
  expiresIn: 1800,
};

interface Options {
  stored?: Partial<AppSettings>;
  failSave?: boolean;
  loginError?: string;
  failComplete?: boolean;
  failConnect?: boolean;
}

// A wizard over fake services that record every call; the "database" is `stored`.
function harness(options: Options = {}) {
  const stored: AppSettings = { ...defaultSettings('dark'), ...options.stored };
  const calls: string[] = [];
  const saved: AppSettings[] = [];
  const w = new WizardController(
    {
      async getSettings() {
        calls.push('get_settings');
        return { ...stored };
      },
      async saveSettings(settings) {
        calls.push('save_settings');
        if (options.failSave) throw 'database is locked';
        saved.push(settings);
        Object.assign(stored, settings);
        return null;
      },
      async startDeviceLogin() {
        calls.push('start_device_login');
        if (options.loginError !== undefined) throw options.loginError;
        return CODE;
      },
      async completeSetup() {
        calls.push('complete_setup');
        if (options.failComplete) throw 'disk full';
        return null;
      },
      async connectBot() {
        calls.push('connect_bot');
        if (options.failConnect) throw 'command connect_bot not found';
        return null;
      },
      openUrl(url) {
        calls.push(`open ${url}`);
      },
    },
    defaultSettings('dark'),
  );
  return { w, calls, saved, stored };
}

describe('wizard start', () => {
  test.each([
    { clientId: '', step: 'welcome', path: 'walkthrough' },
    { clientId: 'stored-id', step: 'paste', path: 'paste' },
  ])('clientId "$clientId" starts at $step', async ({ clientId, step, path }) => {
    const { w } = harness({ stored: { clientId } });
    expect(w.state.loaded).toBe(false);
    await w.start();
    expect(w.state).toMatchObject({ loaded: true, step, path });
    expect(w.state.settings.clientId).toBe(clientId);
  });

  test('unreadable settings start an empty form at welcome', async () => {
    const { w } = harness();
    const failing = new WizardController(
      {
        getSettings: () => Promise.reject('no such table: settings'),
        saveSettings: async () => null,
        startDeviceLogin: async () => CODE,
        completeSetup: async () => null,
        connectBot: async () => null,
        openUrl: () => undefined,
      },
      defaultSettings('light'),
    );
    await failing.start();
    expect(failing.state).toMatchObject({ loaded: true, step: 'welcome', error: null });
    expect(failing.state.settings.theme).toBe('light');
    expect(w.state.loaded).toBe(false);
  });
});

describe('wizard paths', () => {
  test('walkthrough with my own account: guide, empty-Client-ID error, trimmed save, login', async () => {
    const { w, calls, saved } = harness();
    await w.start();
    w.chooseWalkthrough();
    await w.chooseAccount('streamer');
    expect(accountMainLabel(w.state)).toBe('Continue');
    await w.accountContinue();
    expect(w.state).toMatchObject({ step: 'guide', guideStep: 0 });

    for (const sub of [1, 2, 3]) {
      await w.guideNext();
      expect(w.state.guideStep).toBe(sub);
    }
    expect(guideMainLabel(w.state)).toBe('Save & continue');

    const savesBefore = saved.length;
    await w.guideNext();
    expect(w.state).toMatchObject({ step: 'guide', guideStep: 3, error: PASTE_CLIENT_ID_ERROR });
    expect(saved.length).toBe(savesBefore);

    w.setClientId('  abc123  ');
    expect(w.state.settings.clientId).toBe('abc123');
    await w.guideNext();
    expect(saved.at(-1)).toMatchObject({ clientId: 'abc123', accountMode: 'streamer' });
    expect(w.state).toMatchObject({ step: 'authorize', deviceCode: CODE, error: null, busy: false });
    expect(calls.slice(-2)).toEqual(['start_device_login', `open ${CODE.verificationUri}`]);
  });

  test('paste path with my own account: "Connect with Twitch" starts the login at once', async () => {
    const { w, calls, saved } = harness();
    await w.start();
    w.choosePaste();
    expect(w.state).toMatchObject({ step: 'paste', path: 'paste' });
    w.setClientId(' pasted ');
    await w.pasteContinue();
    expect(saved.at(-1)?.clientId).toBe('pasted');
    expect(w.state.step).toBe('account');
    expect(accountMainLabel(w.state)).toBe('Connect with Twitch');
    await w.accountContinue();
    expect(w.state.step).toBe('authorize');
    expect(calls).toContain('start_device_login');
  });

  test('walkthrough with a bot account: create, guide, mod, channel, login', async () => {
    const { w, calls, saved } = harness();
    await w.start();
    w.chooseWalkthrough();
    await w.chooseAccount('bot');
    expect(saved.at(-1)?.accountMode).toBe('bot');
    expect(accountMainLabel(w.state)).toBe('Continue with bot setup');
    await w.accountContinue();
    expect(w.state.step).toBe('bot-create');

    w.setBotName('  MyBot ');
    expect(w.state.botName).toBe('MyBot');
    w.botCreateContinue();
    expect(w.state).toMatchObject({ step: 'guide', guideStep: 0 });
    expect(guideAccount(w.state)).toBe('MyBot');
    for (let i = 0; i < 3; i++) await w.guideNext();
    w.setClientId('cid');
    await w.guideNext();
    expect(w.state.step).toBe('bot-mod');
    expect(calls).not.toContain('start_device_login');

    w.botModNext();
    expect(w.state.step).toBe('bot-channel');
    w.setChannel('   ');
    const before = calls.length;
    await w.connectAsBot();
    expect(calls.length).toBe(before); // a channel of spaces does nothing

    w.setChannel('  MyChannel ');
    expect(w.state.settings.channel).toBe('  MyChannel '); // not trimmed while typing
    await w.connectAsBot();
    expect(saved.at(-1)).toMatchObject({ accountMode: 'bot', channel: 'MyChannel', clientId: 'cid' });
    expect(w.state.step).toBe('authorize');
  });

  test('paste path with a bot account skips the guide', async () => {
    const { w } = harness({ stored: { clientId: 'cid' } });
    await w.start();
    await w.pasteContinue();
    await w.chooseAccount('bot');
    await w.accountContinue();
    w.botCreateContinue();
    expect(w.state.step).toBe('bot-mod');
  });

  test('"Need help instead?" switches to the walkthrough', async () => {
    const { w } = harness({ stored: { clientId: 'cid' } });
    await w.start();
    w.needHelp();
    expect(w.state).toMatchObject({ step: 'account', path: 'walkthrough' });
  });
});

describe('wizard failures and events', () => {
  test('a refused login shows its text and stays', async () => {
    const body = 'Device code request failed: <html>{"status":400}</html>';
    const { w, calls } = harness({ stored: { clientId: 'cid' }, loginError: body });
    await w.start();
    await w.pasteContinue();
    await w.accountContinue();
    expect(w.state).toMatchObject({ step: 'account', error: body, busy: false, deviceCode: null });
    expect(calls.some((c) => c.startsWith('open '))).toBe(false);
  });

  test('a failing save shows nothing and the wizard stays where it is', async () => {
    const { w, calls } = harness({ failSave: true });
    await w.start();
    w.choosePaste();
    w.setClientId('cid');
    await w.pasteContinue();
    expect(w.state).toMatchObject({ step: 'paste', error: null });
    w.needHelp();
    await w.accountContinue();
    expect(w.state.step).toBe('account');
    expect(calls).not.toContain('start_device_login');
  });

  test('"auth-success" after Back still leads to done with the settings read again', async () => {
    const { w, stored } = harness({ stored: { clientId: 'cid' } });
    await w.start();
    await w.pasteContinue();
    await w.accountContinue();
    w.back();
    expect(w.state.step).toBe('account');
    stored.botLogin = 'streamer1';
    stored.channel = 'streamer1';
    await w.authSuccess();
    expect(w.state).toMatchObject({ step: 'done', deviceCode: null });
    expect(w.state.settings.botLogin).toBe('streamer1');
  });

  test('"auth-error" shows its payload', async () => {
    const { w } = harness();
    await w.start();
    w.authError('Authorization failed: {"message":"expired_token"}');
    expect(w.state.error).toBe('Authorization failed: {"message":"expired_token"}');
  });

  test.each([
    { name: 'both succeed', options: {}, left: true, calls: ['complete_setup', 'connect_bot'] },
    { name: 'connect_bot fails', options: { failConnect: true }, left: true, calls: ['complete_setup', 'connect_bot'] },
    { name: 'complete_setup fails', options: { failComplete: true }, left: false, calls: ['complete_setup'] },
  ])('finish: $name', async ({ options, left, calls: expected }) => {
    const { w, calls } = harness(options);
    expect(await w.finish()).toBe(left);
    expect(calls).toEqual(expected);
  });
});

function at(patch: Partial<WizardState> & { mode?: string }): WizardState {
  const { mode = 'streamer', ...rest } = patch;
  const s = initialWizardState({ ...defaultSettings('dark'), accountMode: mode });
  return { ...s, loaded: true, ...rest };
}

describe('wizard labels and back', () => {
  test.each([
    { s: at({ step: 'account', path: 'paste' }), back: { step: 'paste' } },
    { s: at({ step: 'account', path: 'walkthrough' }), back: { step: 'welcome' } },
    { s: at({ step: 'guide', guideStep: 0, mode: 'bot' }), back: { step: 'bot-create' } },
    { s: at({ step: 'guide', guideStep: 0 }), back: { step: 'account' } },
    { s: at({ step: 'guide', guideStep: 2 }), back: { guideStep: 1 } },
    { s: at({ step: 'paste', path: 'paste' }), back: { step: 'welcome' } },
    { s: at({ step: 'bot-create', mode: 'bot' }), back: { step: 'account' } },
    { s: at({ step: 'bot-mod', mode: 'bot', path: 'walkthrough', guideStep: 3 }), back: { step: 'guide' } },
    { s: at({ step: 'bot-mod', mode: 'bot', path: 'paste' }), back: { step: 'bot-create' } },
    { s: at({ step: 'bot-channel', mode: 'bot' }), back: { step: 'bot-mod' } },
    { s: at({ step: 'authorize', mode: 'bot' }), back: { step: 'bot-channel' } },
    { s: at({ step: 'authorize', path: 'walkthrough' }), back: { step: 'guide' } },
    { s: at({ step: 'authorize', path: 'paste' }), back: { step: 'account' } },
    { s: at({ step: 'welcome' }), back: null },
    { s: at({ step: 'done' }), back: null },
  ])('back from $s.step ($s.path, $s.settings.accountMode, sub-step $s.guideStep)', ({ s, back }) => {
    expect(backPatch(s)).toEqual(back);
  });

  test.each([
    { s: at({ step: 'bot-create', path: 'walkthrough', mode: 'bot' }), label: 'Bot setup · Step 1 of 4 · Create bot' },
    { s: at({ step: 'guide', path: 'walkthrough', mode: 'bot' }), label: 'Bot setup · Step 2 of 4 · Client ID' },
    { s: at({ step: 'bot-mod', path: 'walkthrough', mode: 'bot' }), label: 'Bot setup · Step 3 of 4 · Mod bot' },
    { s: at({ step: 'bot-channel', path: 'walkthrough', mode: 'bot' }), label: 'Bot setup · Step 4 of 4 · Channel' },
    { s: at({ step: 'bot-create', path: 'paste', mode: 'bot' }), label: 'Bot setup · Step 1 of 3 · Create bot' },
    { s: at({ step: 'bot-mod', path: 'paste', mode: 'bot' }), label: 'Bot setup · Step 2 of 3 · Mod bot' },
    { s: at({ step: 'bot-channel', path: 'paste', mode: 'bot' }), label: 'Bot setup · Step 3 of 3 · Channel' },
    { s: at({ step: 'guide', path: 'walkthrough' }), label: null },
    { s: at({ step: 'authorize', mode: 'bot' }), label: null },
  ])('bot progress at $s.step on $s.path', ({ s, label }) => {
    expect(botProgress(s)?.label ?? null).toBe(label);
  });

  test.each([
    { s: at({ step: 'guide', guideStep: 0, mode: 'bot' }), label: 'Client ID · Step 1 of 4', account: 'your bot account' },
    { s: at({ step: 'guide', guideStep: 2 }), label: 'Getting started · Step 3 of 4', account: 'your streamer account' },
  ])('guide label $label', ({ s, label, account }) => {
    expect(guideProgressLabel(s)).toBe(label);
    expect(guideAccount(s)).toBe(account);
  });

  test.each([
    { mode: 'bot', botLogin: 'MyChannel', channel: 'mychannel', warn: true },
    { mode: 'bot', botLogin: 'mybot', channel: 'mychannel', warn: false },
    { mode: 'bot', botLogin: '', channel: '', warn: false },
    { mode: 'streamer', botLogin: 'mychannel', channel: 'mychannel', warn: false },
  ])('done warning for $mode $botLogin / $channel: $warn', ({ mode, botLogin, channel, warn }) => {
    const s = at({ step: 'done', mode });
    expect(signedInAsChannel({ ...s, settings: { ...s.settings, botLogin, channel } })).toBe(warn);
  });
});
