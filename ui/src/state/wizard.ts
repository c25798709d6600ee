// The first-run setup wizard: its state, the labels that depend on it, and its transitions. The controller
// holds the state and does the calls through injected services, so the whole flow runs without a page.

import { errorText } from '../api/errors';
import type { AppSettings, DeviceCodeInfo } from '../api/records';

export type WizardStep =
  | 'welcome'
  | 'account'
  | 'guide'
  | 'paste'
  | 'bot-create'
  | 'bot-mod'
  | 'bot-channel'
  | 'authorize'
  | 'done';

export type WizardPath = 'walkthrough' | 'paste';

export const GUIDE_STEP_COUNT = 4;
export const LAST_GUIDE_STEP = GUIDE_STEP_COUNT - 1;

export const PASTE_CLIENT_ID_ERROR = 'Paste your Client ID to continue.';

export interface WizardState {
  loaded: boolean; // the first get_settings has answered (or failed)
  step: WizardStep;
  path: WizardPath;
  guideStep: number; // 0 to 3
  settings: AppSettings; // the wizard's copy
  deviceCode: DeviceCodeInfo | null; // of a running login
  error: string | null;
  busy: boolean;
  botName: string; // the bot-name reminder, kept only in the page
}

export interface WizardServices {
  getSettings(): Promise<AppSettings>;
  saveSettings(settings: AppSettings): Promise<unknown>;
  startDeviceLogin(): Promise<DeviceCodeInfo>;
  completeSetup(): Promise<unknown>;
  connectBot(): Promise<unknown>;
  // Opens an address from Twitch in the browser (only https addresses are opened).
  openUrl(url: string): void;
}

// The settings of an empty database: the copy the wizard works on when get_settings cannot be read.
export function defaultSettings(theme: string): AppSettings {
  return {
    clientId: '',
    channel: '',
    botLogin: '',
    accountMode: 'streamer',
    setupComplete: false,
    confirmGiveawayEntry: true,
    timersLiveOnly: false,
    theme,
    streamDeckControlEnabled: false,
    streamDeckControlPort: 1920,
    streamDeckToken: '',
    streamerAdsAuthorized: false,
  };
}

export function initialWizardState(settings: AppSettings): WizardState {
  return {
    loaded: false,
    step: 'welcome',
    path: 'walkthrough',
    guideStep: 0,
    settings,
    deviceCode: null,
    error: null,
    busy: false,
    botName: '',
  };
}

// Where the wizard begins: with a Client ID already stored, on the path "paste" at its step.
export function startingPoint(settings: AppSettings): Pick<WizardState, 'step' | 'path'> {
  return settings.clientId !== '' ? { step: 'paste', path: 'paste' } : { step: 'welcome', path: 'walkthrough' };
}

export function isBotMode(s: WizardState): boolean {
  return s.settings.accountMode === 'bot';
}

// ---- Labels ----

export function accountMainLabel(s: WizardState): string {
  if (isBotMode(s)) return 'Continue with bot setup';
  return s.path === 'walkthrough' ? 'Continue' : 'Connect with Twitch';
}

export function guideMainLabel(s: WizardState): string {
  return s.guideStep >= LAST_GUIDE_STEP ? 'Save & continue' : 'Next';
}

export function guideProgressLabel(s: WizardState): string {
  return `${isBotMode(s) ? 'Client ID' : 'Getting started'} · Step ${s.guideStep + 1} of ${GUIDE_STEP_COUNT}`;
}

// "the account" of the guide's first sub-step.
export function guideAccount(s: WizardState): string {
  return isBotMode(s) ? s.botName || 'your bot account' : 'your streamer account';
}

export interface BotProgress {
  stages: readonly string[];
  current: number; // 1-based
  label: string;
}

export function botStages(path: WizardPath): readonly string[] {
  return path === 'walkthrough'
    ? ['Create bot', 'Client ID', 'Mod bot', 'Channel']
    : ['Create bot', 'Mod bot', 'Channel'];
}

// The bot progress stands above bot-create, bot-mod, bot-channel, and the guide in bot mode.
export function botProgress(s: WizardState): BotProgress | null {
  const walk = s.path === 'walkthrough';
  let current: number;
  switch (s.step) {
    case 'bot-create':
      current = 1;
      break;
    case 'guide':
      if (!isBotMode(s)) return null;
      current = 2;
      break;
    case 'bot-mod':
      current = walk ? 3 : 2;
      break;
    case 'bot-channel':
      current = walk ? 4 : 3;
      break;
    default:
      return null;
  }
  const stages = botStages(s.path);
  return { stages, current, label: `Bot setup · Step ${current} of ${stages.length} · ${stages[current - 1]}` };
}

// done's warning: in bot mode the account that signed in is the channel itself.
export function signedInAsChannel(s: WizardState): boolean {
  const { botLogin, channel } = s.settings;
  return isBotMode(s) && botLogin !== '' && botLogin.toLowerCase() === channel.toLowerCase();
}

// ---- Transitions ----

// What "Back" changes on each step; null where the step has no "Back".
export function backPatch(s: WizardState): Partial<WizardState> | null {
  const walk = s.path === 'walkthrough';
  switch (s.step) {
    case 'account':
      return { step: s.path === 'paste' ? 'paste' : 'welcome' };
    case 'guide':
      if (s.guideStep > 0) return { guideStep: s.guideStep - 1 };
      return { step: isBotMode(s) ? 'bot-create' : 'account' };
    case 'paste':
      return { step: 'welcome' };
    case 'bot-create':
      return { step: 'account' };
    case 'bot-mod':
      return { step: walk ? 'guide' : 'bot-create' };
    case 'bot-channel':
      return { step: 'bot-mod' };
    case 'authorize':
      // The login goes on polling on the native side; its "auth-success" still leads to done.
      if (isBotMode(s)) return { step: 'bot-channel' };
      return { step: walk ? 'guide' : 'account' };
    case 'welcome':
    case 'done':
      return null;
  }
}

type Listener = (state: WizardState) => void;

export class WizardController {
  private current: WizardState;
  private readonly listeners = new Set<Listener>();

  constructor(
    private readonly services: WizardServices,
    fallbackSettings: AppSettings,
  ) {
    this.current = initialWizardState(fallbackSettings);
  }

  get state(): WizardState {
    return this.current;
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  private update(patch: Partial<WizardState>): void {
    this.current = { ...this.current, ...patch };
    for (const l of [...this.listeners]) l(this.current);
  }

  // ---- Routines ----

  async start(): Promise<void> {
    let settings = this.current.settings;
    try {
      settings = await this.services.getSettings();
    } catch {
      // Unreadable settings: the wizard starts from an empty form.
    }
    this.update({ loaded: true, settings, ...startingPoint(settings) });
  }

  // Merges the changes into the copy and saves the whole copy; false when the save failed (the wizard then
  // stays where it is and shows nothing).
  private async save(changes: Partial<AppSettings>): Promise<boolean> {
    const settings = { ...this.current.settings, ...changes };
    this.update({ settings });
    try {
      await this.services.saveSettings(settings);
      return true;
    } catch {
      return false;
    }
  }

  private async startLogin(): Promise<void> {
    this.update({ busy: true, error: null });
    try {
      const code = await this.services.startDeviceLogin();
      this.update({ deviceCode: code, step: 'authorize' });
      this.services.openUrl(code.verificationUri);
    } catch (e) {
      this.update({ error: errorText(e) });
    } finally {
      this.update({ busy: false });
    }
  }

  private async afterClientId(): Promise<void> {
    if (isBotMode(this.current)) this.update({ step: 'bot-mod' });
    else await this.startLogin();
  }

  private async afterAccountChoice(): Promise<void> {
    if (isBotMode(this.current)) this.update({ step: 'bot-create' });
    else if (this.current.path === 'walkthrough') this.update({ step: 'guide', guideStep: 0 });
    else await this.startLogin();
  }

  private afterBotAccount(): void {
    if (this.current.path === 'walkthrough') this.update({ step: 'guide', guideStep: 0 });
    else this.update({ step: 'bot-mod' });
  }

  // ---- Events ----

  async authSuccess(): Promise<void> {
    try {
      this.update({ settings: await this.services.getSettings() });
    } catch {
      // The copy stays as it was; done then shows what it holds.
    }
    this.update({ deviceCode: null, step: 'done' });
  }

  authError(payload: unknown): void {
    this.update({ error: errorText(payload) });
  }

  // ---- What the buttons and fields do ----

  back(): void {
    const patch = backPatch(this.current);
    if (patch) this.update(patch);
  }

  chooseWalkthrough(): void {
    this.update({ path: 'walkthrough', step: 'account' });
  }

  choosePaste(): void {
    this.update({ path: 'paste', step: 'paste' });
  }

  // The Client ID field: the typed text is trimmed at once; it is saved by the step's main button.
  setClientId(text: string): void {
    this.update({ settings: { ...this.current.settings, clientId: text.trim() } });
  }

  setBotName(text: string): void {
    this.update({ botName: text.trim() });
  }

  // The channel field keeps what is typed; "Connect as bot" saves it trimmed.
  setChannel(text: string): void {
    this.update({ settings: { ...this.current.settings, channel: text } });
  }

  async chooseAccount(mode: 'bot' | 'streamer'): Promise<void> {
    await this.save({ accountMode: mode });
  }

  async accountContinue(): Promise<void> {
    const s = this.current;
    if (s.busy || s.settings.accountMode === '') return;
    if (await this.save({ accountMode: s.settings.accountMode })) await this.afterAccountChoice();
  }

  async guideNext(): Promise<void> {
    const s = this.current;
    if (s.guideStep < LAST_GUIDE_STEP) {
      this.update({ error: null, guideStep: s.guideStep + 1 });
      return;
    }
    if (s.settings.clientId === '') {
      this.update({ error: PASTE_CLIENT_ID_ERROR });
      return;
    }
    this.update({ error: null });
    if (await this.save({ clientId: s.settings.clientId })) await this.afterClientId();
  }

  async pasteContinue(): Promise<void> {
    const s = this.current;
    if (s.settings.clientId === '') return;
    if (await this.save({ clientId: s.settings.clientId })) this.update({ step: 'account' });
  }

  needHelp(): void {
    this.update({ path: 'walkthrough', step: 'account' });
  }

  botCreateContinue(): void {
    this.afterBotAccount();
  }

  botModNext(): void {
    this.update({ step: 'bot-channel' });
  }

  async connectAsBot(): Promise<void> {
    const s = this.current;
    const channel = s.settings.channel.trim();
    if (s.busy || channel === '') return;
    if (await this.save({ accountMode: 'bot', channel })) await this.startLogin();
  }

  openVerification(): void {
    if (this.current.deviceCode) this.services.openUrl(this.current.deviceCode.verificationUri);
  }

  connectAsBotInstead(): void {
    this.update({ step: 'bot-create' });
  }

  // "Open Quorvane": true when the wizard is left; a failing complete_setup keeps it where it is.
  async finish(): Promise<boolean> {
    try {
      await this.services.completeSetup();
    } catch {
      return false;
    }
    try {
      await this.services.connectBot();
    } catch {
      // Connecting is retried from the dashboard; setup is complete either way.
    }
    return true;
  }
}
