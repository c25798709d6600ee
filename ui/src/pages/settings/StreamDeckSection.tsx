// "Stream Deck": the plugin's status, its install, and the switch of the local control API.

import type { AppSettings } from '../../api/records';
import { Button } from '../../components/Button';
import { CollapsibleSection } from '../../components/CollapsibleSection';
import { actionsDisabled, controlPortText } from '../../state/streamDeck';
import { useStreamDeck } from '../../state/useSettings';

interface Props {
  settings: AppSettings;
  // Gets the stored settings after each action.
  onSettings(settings: AppSettings): void;
}

export function StreamDeckSection({ settings, onSettings }: Props) {
  const [s, c] = useStreamDeck(onSettings);
  const disabled = actionsDisabled(s);
  const status = s.status;
  return (
    <CollapsibleSection
      title="Stream Deck"
      summary="Install the Quorvane plugin so Stream Deck can run commands, automations, giveaways, and media."
    >
      {status && (
        <div class="muted">
          <p>{status.message}</p>
          {status.installed && status.installPath && <p class="small install-path">{status.installPath}</p>}
        </div>
      )}
      <label class="check-field">
        <input
          type="checkbox"
          checked={settings.streamDeckControlEnabled}
          disabled={disabled}
          onChange={(e) => void c.setControl(e.currentTarget.checked)}
        />
        <span>
          Enable control API{controlPortText(status)}
        </span>
      </label>
      <div class="row">
        <Button variant="accent" disabled={disabled} onClick={() => void c.install()}>
          {s.installing ? 'Installing…' : 'Install StreamDeck Integration'}
        </Button>
        <Button variant="ghost" disabled={s.installing} onClick={() => void c.refresh()}>
          Refresh status
        </Button>
      </div>
      {s.message !== null && <p class="success">{s.message}</p>}
      {s.error !== null && (
        <p class="error" role="alert">
          {s.error}
        </p>
      )}
    </CollapsibleSection>
  );
}
