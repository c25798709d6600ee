// "Reset": erasing everything behind a two-step confirmation.

import { Button } from '../../components/Button';
import { CollapsibleSection } from '../../components/CollapsibleSection';
import { Dialog } from '../../components/Dialog';
import { TextField } from '../../components/Field';
import { canErase, type SettingsController, type SettingsState } from '../../state/settings';

export function ResetSection({ c }: { c: SettingsController }) {
  return (
    <CollapsibleSection
      title="Reset"
      summary="Erase all Quorvane data on this computer and return to setup. This cannot be undone."
    >
      <div class="row">
        <Button variant="danger" onClick={() => c.openReset()}>
          Reset Quorvane…
        </Button>
      </div>
    </CollapsibleSection>
  );
}

// Drawn at the page's top level: inside a panel, whose frosted surface makes it the frame of fixed
// elements, the backdrop would not cover the window.
export function ResetDialog({ s, c }: { s: SettingsState; c: SettingsController }) {
  if (s.resetStep === 0) return null;
  if (s.resetStep === 1)
    return (
      <Dialog
        title="Reset Quorvane?"
        onBackdropClick={() => c.closeReset()}
        actions={
          <>
            <Button variant="ghost" onClick={() => c.closeReset()}>
              Cancel
            </Button>
            <Button variant="danger" onClick={() => c.resetContinue()}>
              Continue
            </Button>
          </>
        }
      >
        <p>
          This permanently deletes local bot data and logs you out of Twitch. Export a backup first if you want to keep
          anything.
        </p>
        <ul class="plain-list">
          <li>Commands, timers, giveaways, and winner history</li>
          <li>Automations, variables, and media clips</li>
          <li>App settings and Twitch connection</li>
        </ul>
      </Dialog>
    );
  return (
    <Dialog
      // Another key than step 1's dialog, so the confirmation field takes the focus when it appears.
      key="confirm"
      title="Confirm reset"
      onBackdropClick={() => c.closeReset()}
      actions={
        <>
          <Button variant="ghost" disabled={s.resetting} onClick={() => c.closeReset()}>
            Cancel
          </Button>
          <Button variant="danger" disabled={!canErase(s)} onClick={() => void c.erase()}>
            {s.resetting ? 'Resetting…' : 'Erase everything'}
          </Button>
        </>
      }
    >
      <p>
        Type <strong>RESET</strong> to confirm. This cannot be undone.
      </p>
      <TextField
        label="Confirmation"
        value={s.resetText}
        placeholder="RESET"
        autoFocus
        disabled={s.resetting}
        onInput={(text) => c.setResetText(text)}
      />
    </Dialog>
  );
}
