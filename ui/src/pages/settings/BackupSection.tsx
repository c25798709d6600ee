// "Backup & restore": a backup file through the native save dialog, a restore through the open dialog and a
// native confirmation.

import { Button } from '../../components/Button';
import { CollapsibleSection } from '../../components/CollapsibleSection';
import type { SettingsController } from '../../state/settings';

export function BackupSection({ c }: { c: SettingsController }) {
  return (
    <CollapsibleSection
      title="Backup & restore"
      summary="Exports commands, timers, giveaways, automations, and variables (not login tokens)."
    >
      <div class="row">
        <Button variant="accent" onClick={() => void c.backupNow()}>
          Backup now
        </Button>
        <Button variant="ghost" onClick={() => void c.restore()}>
          Restore…
        </Button>
      </div>
    </CollapsibleSection>
  );
}
