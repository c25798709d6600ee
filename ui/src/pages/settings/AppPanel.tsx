// The "App" panel: start-with-the-system, live-only timers, the light theme, the version and the update check.

import type { AppSettings } from '../../api/records';
import { Button } from '../../components/Button';
import { CheckField } from '../../components/FormFields';
import type { SettingsController, SettingsState } from '../../state/settings';

interface Props {
  s: SettingsState;
  settings: AppSettings;
  c: SettingsController;
}

export function AppPanel({ s, settings, c }: Props) {
  const update = s.update;
  return (
    <div class="panel stack" aria-label="App" role="region">
      <h2>App</h2>
      <CheckField
        label="Start Quorvane when I sign in"
        checked={s.autostart}
        onChange={(on) => void c.setAutostart(on)}
      />
      <CheckField
        label="Run timers only while live"
        checked={settings.timersLiveOnly}
        onChange={(on) => void c.setTimersLiveOnly(on)}
      />
      <CheckField label="Light mode" checked={settings.theme === 'light'} onChange={(on) => void c.setLightMode(on)} />
      <p class="muted small">
        Closing the window minimizes to the system tray — your bot keeps running. Use Quit from the tray menu to exit.
        The bot connects automatically when Quorvane starts.
      </p>
      <hr class="rule" />
      <p>Version {s.version ?? '…'}</p>
      {update?.updateAvailable ? (
        <div class="stack update-block">
          <p>
            Update available: <strong class="success">{update.latestVersion}</strong>
          </p>
          {/* Notes come from the update manifest: shown as text, line breaks kept. */}
          {update.notes && <p class="muted update-notes">{update.notes}</p>}
          <div class="row">
            <Button variant="accent" onClick={() => c.goToDownloads()}>
              Go to downloads
            </Button>
          </div>
        </div>
      ) : (
        s.updateLine !== null && <p class="muted">{s.updateLine}</p>
      )}
      <div class="row">
        <Button variant="ghost" disabled={s.checking} onClick={() => void c.checkForUpdate()}>
          {s.checking ? 'Checking…' : 'Check for updates'}
        </Button>
      </div>
    </div>
  );
}
