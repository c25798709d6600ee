import type { ComponentChildren } from 'preact';
import { useEffect, useId, useRef } from 'preact/hooks';

import './Field.css';

interface FieldProps {
  label: string;
  hint?: ComponentChildren;
  // The control, given the id that its label points at.
  children: (id: string) => ComponentChildren;
}

// A labelled form control with an optional hint under it.
export function Field({ label, hint, children }: FieldProps) {
  const id = useId();
  return (
    <div class="field">
      <label class="field-label" for={id}>
        {label}
      </label>
      {children(id)}
      {hint !== undefined && <p class="field-hint">{hint}</p>}
    </div>
  );
}

interface TextFieldProps {
  label: string;
  value: string;
  onInput(value: string): void;
  placeholder?: string;
  hint?: ComponentChildren;
  autoFocus?: boolean;
  disabled?: boolean;
  multiline?: boolean;
  // Applied to what is typed before onInput gets it (e.g. trimming at once); the box then shows the result.
  transform?: (typed: string) => string;
}

// A text field.
export function TextField(props: TextFieldProps) {
  const { label, value, onInput, placeholder, hint, autoFocus, disabled, multiline, transform } = props;
  const ref = useRef<HTMLInputElement & HTMLTextAreaElement>(null);
  useEffect(() => {
    // The autofocus attribute does nothing for controls added after the page has loaded.
    if (autoFocus) ref.current?.focus();
  }, [autoFocus]);

  const changed = (box: HTMLInputElement | HTMLTextAreaElement) => {
    const typed = box.value;
    const next = transform ? transform(typed) : typed;
    // Only a transformed entry is written back, so the caret stays put while typing normally.
    if (next !== typed) box.value = next;
    onInput(next);
  };

  return (
    <Field label={label} hint={hint}>
      {(id) =>
        multiline ? (
          <textarea
            id={id}
            ref={ref}
            class="input"
            rows={4}
            value={value}
            placeholder={placeholder}
            disabled={disabled}
            onInput={(e) => changed(e.currentTarget)}
          />
        ) : (
          <input
            id={id}
            ref={ref}
            class="input"
            type="text"
            spellcheck={false}
            autocomplete="off"
            value={value}
            placeholder={placeholder}
            disabled={disabled}
            onInput={(e) => changed(e.currentTarget)}
          />
        )
      }
    </Field>
  );
}
