import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';

import { Button } from './Button';
import { Dialog } from './Dialog';

interface Props {
  kind: string; // "command", "timer", …
  isNew: boolean;
  children: ComponentChildren;
  onCancel(): void;
  // Resolves when the save has ended; the page closes the dialog when it worked and keeps it otherwise.
  onSave(): Promise<unknown>;
}

// The record editor: "Edit {kind}" or "New {kind}", the fields, "Cancel" and "Save". A click on the backdrop
// closes it without saving, as "Cancel" does.
export function EditorDialog({ kind, isNew, children, onCancel, onSave }: Props) {
  const [saving, setSaving] = useState(false);
  const save = async () => {
    setSaving(true);
    try {
      await onSave();
    } finally {
      setSaving(false);
    }
  };
  return (
    <Dialog
      title={`${isNew ? 'New' : 'Edit'} ${kind}`}
      onBackdropClick={onCancel}
      actions={
        <>
          <Button variant="ghost" onClick={onCancel}>
            Cancel
          </Button>
          <Button variant="accent" disabled={saving} onClick={() => void save()}>
            Save
          </Button>
        </>
      }
    >
      <form
        class="editor-form"
        onSubmit={(e) => {
          e.preventDefault();
        }}
      >
        {children}
      </form>
    </Dialog>
  );
}
