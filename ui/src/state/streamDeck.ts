// The Stream Deck section: the plugin's status, its install and the control API switch, through injected
// services. After each action the settings page gets the stored settings, so that a later "Save" there keeps
// what the native side changed (the switch, the token, the port).

import { errorText } from '../api/errors';
import type { AppSettings, StreamDeckStatus } from '../api/records';

export const INSTALLED_MESSAGE =
  'Stream Deck plugin installed. Restart Stream Deck if Quorvane actions don’t appear in the action list.';

export interface StreamDeckState {
  status: StreamDeckStatus | null;
  installing: boolean;
  message: string | null;
  error: string | null;
}

export interface StreamDeckServices {
  getStatus(): Promise<StreamDeckStatus>;
  install(): Promise<StreamDeckStatus>;
  setControl(enabled: boolean): Promise<StreamDeckStatus>;
  getSettings(): Promise<AppSettings>;
  // Hands the stored settings to the settings page.
  onSettings(settings: AppSettings): void;
}

// The switch and the install button wait for a status, and stay off where the plugin cannot be installed.
export function actionsDisabled(s: StreamDeckState): boolean {
  return s.status === null || !s.status.supported || s.installing;
}

export function controlPortText(status: StreamDeckStatus | null): string {
  return status ? ` (port ${status.controlPort})` : '';
}

export function controlMessage(enabled: boolean): string {
  return enabled ? 'Control API enabled.' : 'Control API disabled.';
}

export class StreamDeckController {
  #state: StreamDeckState = { status: null, installing: false, message: null, error: null };
  readonly #listeners = new Set<(state: StreamDeckState) => void>();
  #alive = true;

  constructor(private readonly services: StreamDeckServices) {}

  get state(): StreamDeckState {
    return this.#state;
  }

  subscribe(listener: (state: StreamDeckState) => void): () => void {
    this.#listeners.add(listener);
    return () => {
      this.#listeners.delete(listener);
    };
  }

  close(): void {
    this.#alive = false;
  }

  #set(change: Partial<StreamDeckState>): void {
    if (!this.#alive) return;
    this.#state = { ...this.#state, ...change };
    for (const listener of [...this.#listeners]) listener(this.#state);
  }

  async #handBackSettings(): Promise<void> {
    const settings = await this.services.getSettings();
    if (this.#alive) this.services.onSettings(settings);
  }

  // When shown, and "Refresh status".
  async refresh(): Promise<void> {
    try {
      this.#set({ status: await this.services.getStatus() });
    } catch (e) {
      this.#set({ error: errorText(e) });
    }
  }

  async setControl(enabled: boolean): Promise<void> {
    if (actionsDisabled(this.#state)) return;
    this.#set({ message: null, error: null });
    try {
      this.#set({ status: await this.services.setControl(enabled) });
      await this.#handBackSettings();
      this.#set({ message: controlMessage(enabled) });
    } catch (e) {
      this.#set({ error: errorText(e) });
    }
  }

  async install(): Promise<void> {
    if (actionsDisabled(this.#state)) return;
    this.#set({ installing: true, message: null, error: null });
    try {
      this.#set({ status: await this.services.install() });
      await this.#handBackSettings();
      this.#set({ message: INSTALLED_MESSAGE });
    } catch (e) {
      this.#set({ error: errorText(e) });
    } finally {
      this.#set({ installing: false });
    }
  }
}
