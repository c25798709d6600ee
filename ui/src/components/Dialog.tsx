import type { ComponentChildren } from 'preact';
import { useEffect, useId, useRef } from 'preact/hooks';

import './Dialog.css';

interface Props {
  title: string;
  children: ComponentChildren;
  actions?: ComponentChildren;
  // Called on a click beside the dialog; without it such a click does nothing.
  onBackdropClick?: () => void;
}

// A modal dialog, at most 560 pixels wide, over a dimmed backdrop.
export function Dialog({ title, children, actions, onBackdropClick }: Props) {
  const titleId = useId();
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const el = box.current;
    // A field inside that focuses itself keeps the focus; otherwise the dialog takes it, for keyboards and
    // screen readers.
    if (el && !el.contains(document.activeElement)) el.focus();
  }, []);

  return (
    <div
      class="dialog-backdrop"
      onClick={(e) => {
        if (e.target === e.currentTarget) onBackdropClick?.();
      }}
    >
      <div class="dialog" role="dialog" aria-modal="true" aria-labelledby={titleId} tabIndex={-1} ref={box}>
        <h2 id={titleId}>{title}</h2>
        <div class="dialog-body">{children}</div>
        {actions && <div class="dialog-actions">{actions}</div>}
      </div>
    </div>
  );
}
