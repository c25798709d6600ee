import { dismissUpdate } from '../api/commands';
import { openDownloads } from '../api/platform';
import type { UpdateInfo } from '../api/records';
import { Button } from '../components/Button';
import { Dialog } from '../components/Dialog';

interface Props {
  info: UpdateInfo;
  onClose(): void;
}

// The notice of a newer version. Either button stores the version as dismissed, so it does not return for it;
// a click beside the dialog does nothing.
export function UpdateNotice({ info, onClose }: Props) {
  const dismiss = () => {
    dismissUpdate(info.latestVersion).catch(() => undefined);
    onClose();
  };
  const goToDownloads = async () => {
    // The manifest's address is opened only when it is https; otherwise the fixed downloads page is.
    await openDownloads(info.downloadUrl);
    dismiss();
  };

  return (
    <Dialog
      title="Update available"
      actions={
        <>
          <Button variant="ghost" onClick={dismiss}>
            Not now
          </Button>
          <Button variant="accent" onClick={() => void goToDownloads()}>
            Go to downloads
          </Button>
        </>
      }
    >
      <p>
        Quorvane <strong>{info.latestVersion}</strong> is available. You’re on {info.currentVersion}.
      </p>
      {/* Notes come from the update manifest: shown as text, line breaks kept. */}
      {info.notes && <p class="muted update-notes">{info.notes}</p>}
    </Dialog>
  );
}
