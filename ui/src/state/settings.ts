// The settings page: its state, the texts that depend on it, and what its buttons and the sign-in events do.
// The controller holds the state and makes the calls through injected services, so the whole page runs
// without a browser.
//
// Failures of the two sign-ins, the start-with-the-system switch, the update check and the reset become the
// error text; failures of saving, logging out, backup, preview and restore show nothing and leave the page as
// it was before the click.

import { errorText } from '../api/errors';
import type { AppSettings, BackupPreview, DeviceCodeInfo, RestoreOptions, UpdateInfo } from '../api/records';

export type ResetStep = 0 | 1 | 2;

export interface SettingsState {
  settings: AppSettings | null; // the page's copy; nothing is drawn until it has arrived
  autostart: boolean;
  message: string | null;
  error: string | null;
  botCode: DeviceCodeInfo | null; // of a running bot sign-in
  botBusy: boolean;
  adsCode: DeviceCodeInfo | null; // of a running streamer ads authorization
  adsBusy: boolean;
  version: string | null;
  update: UpdateInfo | null;
  checking: boolean;
  updateLine: string | null;
  resetStep: ResetStep;
  resetText: string;
  resetting: boolean;
}

export interface SettingsServices {
  getSettings(): Promise<AppSettings>;
  saveSettings(settings: AppSettings): Promise<unknown>;
  startDeviceLogin(): Promise<DeviceCodeInfo>;
  startStreamerAdsLogin(): Promise<DeviceCodeInfo>;
  logout(): Promise<unknown>;
  connectBot(): Promise<unknown>;
  disconnectBot(): Promise<unknown>;
  getAppVersion(): Promise<string>;
  checkForUpdate(): Promise<UpdateInfo>;
  exportBackup(path: string): Promise<unknown>;
  previewBackup(path: string): Promise<BackupPreview>;
  restoreBackup(options: RestoreOptions): Promise<unknown>;
  resetApp(): Promise<unknown>;
  isAutostartEnabled(): Promise<boolean>;
  setAutostart(enabled: boolean): Promise<unknown>;
  // The native dialogs: a path or null when cancelled; the confirmation answers yes (true) or no.
  saveBackupDialog(): Promise<string | null>;
  openBackupDialog(): Promise<string | null>;
  confirm(message: string): Promise<boolean>;
  // Opens an address from outside in the browser (only https addresses are opened).
  openUrl(url: string): void;
  // Opens an update's download address (the fixed downloads page when that address is not https).
  openDownloads(downloadUrl: string): void;
  applyTheme(theme: string): void;
  // Loads the whole page again (after a reset: the UI starts over and shows the setup wizard).
  reload(): void;
}

export const SAVED_MESSAGE = 'Settings saved.';
export const LOGGED_OUT_MESSAGE = 'Logged out. Use Connect with Twitch to sign in again.';
export const BACKUP_SAVED_MESSAGE = 'Backup saved.';
export const BACKUP_RESTORED_MESSAGE = 'Backup restored.';

export const BACKUP_FILTER = { name: 'Quorvane backup', extensions: ['quorvane'] };
export const RESTORE_FILTER = { name: 'Quorvane backup', extensions: ['quorvane', 'zip'] };
export const BACKUP_DEFAULT_NAME = 'backup.quorvane';

export function initialSettingsState(): SettingsState {
  return {
    settings: null,
    autostart: false,
    message: null,
    error: null,
    botCode: null,
    botBusy: false,
    adsCode: null,
    adsBusy: false,
    version: null,
    update: null,
    checking: false,
    updateLine: null,
    resetStep: 0,
    resetText: '',
    resetting: false,
  };
}

export function isBotMode(settings: AppSettings): boolean {
  return settings.accountMode === 'bot';
}

// The copy as it is saved: the channel and the bot login are what the bot joins and signs in to chat with,
// so white space typed around them goes.
export function settingsToSave(settings: AppSettings): AppSettings {
  return { ...settings, channel: settings.channel.trim(), botLogin: settings.botLogin.trim() };
}

// In bot mode, the account that signed in is the channel itself.
export function signedInAsChannel(settings: AppSettings): boolean {
  const { botLogin, channel } = settings;
  if (!isBotMode(settings) || botLogin === '' || channel === '') return false;
  return botLogin.toLowerCase() === channel.toLowerCase();
}

export function connectedMessage(settings: AppSettings): string {
  if (signedInAsChannel(settings))
    return `Connected as ${settings.botLogin} — that matches your channel. For a separate bot, log out of Twitch in the browser, sign in as the bot account, then connect again.`;
  return `Connected as ${settings.botLogin || 'Twitch user'}.`;
}

export function adsAuthorizedMessage(settings: AppSettings): string {
  return `Streamer ads authorized for ${settings.channel}. Reconnect the bot so ad triggers arm.`;
}

export function connectLabel(s: SettingsState): string {
  return s.botCode ? 'Waiting…' : 'Connect with Twitch';
}

export function canConnect(s: SettingsState): boolean {
  return s.settings !== null && !s.botBusy && s.settings.clientId !== '';
}

export function adsButtonLabel(s: SettingsState): string {
  if (s.adsCode) return 'Waiting…';
  return s.settings?.streamerAdsAuthorized ? 'Re-authorize streamer for ads' : 'Authorize streamer for ads';
}

export function canAuthorizeAds(s: SettingsState): boolean {
  return s.settings !== null && !s.adsBusy && s.settings.clientId !== '' && s.settings.channel.trim() !== '';
}

// The channel as the hints name it.
export function channelOrYours(settings: AppSettings): string {
  return settings.channel.trim() || 'your channel';
}

export function upToDateLine(info: UpdateInfo): string {
  return `You’re up to date (${info.currentVersion}).`;
}

export function restoreQuestion(p: BackupPreview): string {
  return (
    `Restore ${p.commands} commands, ${p.timers} timers, ${p.giveaways} giveaways, ` +
    `${p.automations} automations, ${p.variables} variables?`
  );
}

// A restore from the settings page brings back every kind, merged into the records that exist.
export function mergeAll(path: string): RestoreOptions {
  return {
    path,
    includeCommands: true,
    includeTimers: true,
    includeGiveaways: true,
    includeAutomations: true,
    includeVariables: true,
    replace: false,
  };
}

export function resetConfirmed(typed: string): boolean {
  return typed.trim().toUpperCase() === 'RESET';
}

export function canErase(s: SettingsState): boolean {
  return !s.resetting && resetConfirmed(s.resetText);
}

type Listener = (state: SettingsState) => void;

export class SettingsController {
  #state = initialSettingsState();
  readonly #listeners = new Set<Listener>();
  #alive = true;

  constructor(private readonly services: SettingsServices) {}

  get state(): SettingsState {
    return this.#state;
  }

  subscribe(listener: Listener): () => void {
    this.#listeners.add(listener);
    return () => {
      this.#listeners.delete(listener);
    };
  }

  // The page has gone: answers that arrive later change nothing, and nothing more is opened or reloaded.
  close(): void {
    this.#alive = false;
  }

  #set(change: Partial<SettingsState>): void {
    if (!this.#alive) return;
    this.#state = { ...this.#state, ...change };
    for (const listener of [...this.#listeners]) listener(this.#state);
  }

  #open(url: string): void {
    if (this.#alive) this.services.openUrl(url);
  }

  // ---- Showing the page ----

  async start(): Promise<void> {
    const s = this.services;
    const loadSettings = s.getSettings().then(
      (settings) => {
        if (!this.#alive) return;
        this.#set({ settings });
        s.applyTheme(settings.theme);
      },
      () => undefined,
    );
    const loadAutostart = s.isAutostartEnabled().then(
      (autostart) => this.#set({ autostart }),
      () => undefined,
    );
    const loadVersion = s.getAppVersion().then(
      (version) => this.#set({ version }),
      () => undefined,
    );
    const firstCheck = s.checkForUpdate().then(
      // Kept whether or not it was dismissed; a check started from the page meanwhile wins.
      (info) => {
        if (info.updateAvailable && !this.#state.checking && this.#state.update === null) this.#set({ update: info });
      },
      () => undefined,
    );
    await Promise.all([loadSettings, loadAutostart, loadVersion, firstCheck]);
  }

  // ---- Editing and saving ----

  // Typing changes only the copy.
  edit(change: Partial<AppSettings>): void {
    const settings = this.#state.settings;
    if (settings) this.#set({ settings: { ...settings, ...change } });
  }

  // Replaces the copy with the changes merged in and saves the whole copy, fields typed but not yet saved
  // included. A failing save puts the copy back as it was and shows nothing; false then.
  async #save(change: Partial<AppSettings> = {}): Promise<boolean> {
    const before = this.#state.settings;
    if (!before) return false;
    const settings = settingsToSave({ ...before, ...change });
    this.#set({ settings });
    try {
      await this.services.saveSettings(settings);
      return true;
    } catch {
      if (this.#state.settings === settings) this.#set({ settings: before });
      return false;
    }
  }

  async save(): Promise<void> {
    if (await this.#save()) this.#set({ message: SAVED_MESSAGE });
  }

  // The settings as stored, after a sign-in or a Stream Deck action; edits not yet saved are dropped.
  replaceSettings(settings: AppSettings): void {
    this.#set({ settings });
  }

  async #reloadSettings(): Promise<void> {
    try {
      const settings = await this.services.getSettings();
      this.#set({ settings });
    } catch {
      // The copy stays as it was.
    }
  }

  async setTimersLiveOnly(on: boolean): Promise<void> {
    await this.#save({ timersLiveOnly: on });
  }

  // Applies at once; a failing save puts the theme back with the copy.
  async setLightMode(on: boolean): Promise<void> {
    const before = this.#state.settings?.theme ?? 'dark';
    const theme = on ? 'light' : 'dark';
    this.services.applyTheme(theme);
    if (!(await this.#save({ theme })) && this.#alive) this.services.applyTheme(before);
  }

  async setAutostart(on: boolean): Promise<void> {
    try {
      await this.services.setAutostart(on);
    } catch (e) {
      this.#set({ error: errorText(e) });
      return;
    }
    let now = on;
    try {
      now = await this.services.isAutostartEnabled();
    } catch {
      // The switch shows what was asked for.
    }
    this.#set({ autostart: now });
  }

  // ---- The bot's sign-in ----

  async connectTwitch(): Promise<void> {
    if (!canConnect(this.#state)) return;
    this.#set({ botBusy: true, error: null, message: null });
    if (!(await this.#save())) {
      this.#set({ botBusy: false });
      return;
    }
    try {
      const code = await this.services.startDeviceLogin();
      this.#set({ botCode: code });
      this.#open(code.verificationUri);
    } catch (e) {
      this.#set({ error: errorText(e), botBusy: false });
    }
  }

  // The busy flag stays: a sign-in that was waiting keeps "Connect with Twitch" disabled until its event.
  async logout(): Promise<void> {
    try {
      await this.services.logout();
    } catch {
      return;
    }
    this.#set({ botCode: null, message: LOGGED_OUT_MESSAGE });
  }

  openBotAgain(): void {
    const code = this.#state.botCode;
    if (code) this.#open(code.verificationUri);
  }

  // Forgets the code on the page only; the native side goes on polling and its event still arrives.
  cancelBot(): void {
    this.#set({ botCode: null, botBusy: false });
  }

  async authSuccess(): Promise<void> {
    await this.#reloadSettings();
    const settings = this.#state.settings;
    this.#set({
      botCode: null,
      botBusy: false,
      error: null,
      message: settings ? connectedMessage(settings) : null,
    });
    if (!this.#alive) return;
    try {
      await this.services.connectBot();
    } catch {
      // The dashboard connects again.
    }
  }

  authError(payload: unknown): void {
    this.#set({ error: errorText(payload), botBusy: false, botCode: null });
  }

  // ---- The streamer's authorization for ad breaks ----

  async authorizeAds(): Promise<void> {
    if (!canAuthorizeAds(this.#state)) return;
    this.#set({ adsBusy: true, error: null, message: null });
    if (!(await this.#save())) {
      this.#set({ adsBusy: false });
      return;
    }
    try {
      const code = await this.services.startStreamerAdsLogin();
      this.#set({ adsCode: code });
      this.#open(code.verificationUri);
    } catch (e) {
      this.#set({ error: errorText(e), adsBusy: false });
    }
  }

  openAdsAgain(): void {
    const code = this.#state.adsCode;
    if (code) this.#open(code.verificationUri);
  }

  cancelAds(): void {
    this.#set({ adsCode: null, adsBusy: false });
  }

  // A new session reads the streamer's token afresh, so the bot reconnects.
  async adsAuthSuccess(): Promise<void> {
    await this.#reloadSettings();
    const settings = this.#state.settings;
    this.#set({
      adsCode: null,
      adsBusy: false,
      error: null,
      message: settings ? adsAuthorizedMessage(settings) : null,
    });
    if (!this.#alive) return;
    await this.services.disconnectBot().catch(() => undefined);
    await this.services.connectBot().catch(() => undefined);
  }

  adsAuthError(payload: unknown): void {
    this.#set({ error: errorText(payload), adsBusy: false, adsCode: null });
  }

  // ---- Version and updates ----

  async checkForUpdate(): Promise<void> {
    if (this.#state.checking) return;
    this.#set({ checking: true, updateLine: null, error: null });
    try {
      const info = await this.services.checkForUpdate();
      this.#set({ update: info, updateLine: info.updateAvailable ? null : upToDateLine(info) });
    } catch (e) {
      this.#set({ error: errorText(e), update: null });
    } finally {
      this.#set({ checking: false });
    }
  }

  // Opens the download page; the update is not dismissed.
  goToDownloads(): void {
    const info = this.#state.update;
    if (info && this.#alive) this.services.openDownloads(info.downloadUrl);
  }

  // ---- Backup and restore ----

  async backupNow(): Promise<void> {
    try {
      const path = await this.services.saveBackupDialog();
      if (path === null) return;
      await this.services.exportBackup(path);
    } catch {
      return;
    }
    this.#set({ message: BACKUP_SAVED_MESSAGE });
  }

  // Asks first, with the counts that the file holds; only a yes restores (every kind, merged).
  async restore(): Promise<void> {
    try {
      const path = await this.services.openBackupDialog();
      if (path === null) return;
      const preview = await this.services.previewBackup(path);
      if (!this.#alive || !(await this.services.confirm(restoreQuestion(preview)))) return;
      await this.services.restoreBackup(mergeAll(path));
    } catch {
      return;
    }
    this.#set({ message: BACKUP_RESTORED_MESSAGE });
  }

  // ---- Reset ----

  openReset(): void {
    this.#set({ resetStep: 1, resetText: '' });
  }

  resetContinue(): void {
    this.#set({ resetStep: 2, resetText: '' });
  }

  setResetText(text: string): void {
    this.#set({ resetText: text });
  }

  // Cancel and a click beside the dialog; not while the reset runs.
  closeReset(): void {
    if (!this.#state.resetting) this.#set({ resetStep: 0 });
  }

  async erase(): Promise<void> {
    if (!canErase(this.#state)) return;
    this.#set({ resetting: true, error: null });
    try {
      await this.services.resetApp();
    } catch (e) {
      this.#set({ error: errorText(e), resetting: false, resetStep: 0 });
      return;
    }
    // Everything is erased: the UI starts over, finds setup incomplete and shows the wizard.
    this.services.reload();
  }
}
