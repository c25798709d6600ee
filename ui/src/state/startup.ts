// Start-up: the status and the settings are read together; the page is loaded either way.

import type { AppSettings, BotStatus, UpdateInfo } from '../api/records';

export interface StartDeps {
  getStatus(): Promise<BotStatus>;
  getSettings(): Promise<AppSettings>;
}

export interface StartResult {
  status: BotStatus | null;
  // A failing get_status leaves it false, so the wizard shows.
  setupComplete: boolean;
  // The settings' theme to apply, or null (get_settings failed, or its theme is empty).
  theme: string | null;
}

export async function loadStart(deps: StartDeps): Promise<StartResult> {
  const [status, settings] = await Promise.allSettled([deps.getStatus(), deps.getSettings()]);
  const ok = status.status === 'fulfilled' ? status.value : null;
  const theme = settings.status === 'fulfilled' && settings.value.theme ? settings.value.theme : null;
  return { status: ok, setupComplete: ok?.setupComplete === true, theme };
}

// The shell's one update check shows its notice only for a newer version the user has not dismissed.
export function shouldShowUpdate(info: UpdateInfo): boolean {
  return info.updateAvailable && !info.dismissed;
}
