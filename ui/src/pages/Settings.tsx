// Settings (/settings, and /import): the Twitch connection, the app's own switches, the StreamElements import,
// Stream Deck, backups and the reset.

import { PageHead } from '../components/PageHead';
import { useSettingsPage } from '../state/useSettings';
import { AppPanel } from './settings/AppPanel';
import { BackupSection } from './settings/BackupSection';
import { ImportSection } from './settings/ImportSection';
import { ResetDialog, ResetSection } from './settings/ResetSection';
import { StreamDeckSection } from './settings/StreamDeckSection';
import { TwitchPanel } from './settings/TwitchPanel';

import './pages.css';
import './settings/settings.css';

export function SettingsPage() {
  const [s, c] = useSettingsPage();
  const settings = s.settings;
  // Nothing is drawn until the settings have arrived.
  if (!settings) return <section class="page" aria-busy="true" />;
  return (
    <section class="page settings-page">
      <PageHead
        title="Settings"
        description="Twitch connection, startup, Stream Deck, StreamElements import, backups, and reset."
      />
      {s.message !== null && <p class="success">{s.message}</p>}
      {s.error !== null && (
        <p class="error" role="alert">
          {s.error}
        </p>
      )}
      <div class="grid-2 settings-panels">
        <TwitchPanel s={s} settings={settings} c={c} />
        <AppPanel s={s} settings={settings} c={c} />
      </div>
      <ImportSection />
      <StreamDeckSection settings={settings} onSettings={(stored) => c.replaceSettings(stored)} />
      <BackupSection c={c} />
      <ResetSection c={c} />
      <ResetDialog s={s} c={c} />
    </section>
  );
}
