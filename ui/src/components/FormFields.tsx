import { useState } from 'preact/hooks';

import { Field } from './Field';
import { Switch } from './Switch';

interface NumberFieldProps {
  label: string;
  value: number | null;
  // Turns what is typed into the record's value (a whole number, a fallback, or null for a blank field).
  parse(text: string): number | null;
  onValue(value: number | null): void;
  min?: number;
  max?: number;
  step?: number; // 1 unless given; a fraction lets the field take decimals
  placeholder?: string;
  hint?: string;
}

// A number field. While it is being typed in it keeps the text as typed (a cleared field stays empty) and
// hands each parsed value on at once; when it loses the focus it shows the value the record holds.
export function NumberField({ label, value, parse, onValue, min, max, step = 1, placeholder, hint }: NumberFieldProps) {
  const shown = value === null ? '' : String(value);
  const [text, setText] = useState<string | null>(null);
  return (
    <Field label={label} hint={hint}>
      {(id) => (
        <input
          id={id}
          class="input"
          type="number"
          step={step}
          min={min}
          max={max}
          inputMode={Number.isInteger(step) ? 'numeric' : 'decimal'}
          autocomplete="off"
          value={text ?? shown}
          placeholder={placeholder}
          onInput={(e) => {
            const typed = e.currentTarget.value;
            setText(typed);
            onValue(parse(typed));
          }}
          onBlur={() => setText(null)}
        />
      )}
    </Field>
  );
}

export interface ChoiceOption<V> {
  label: string;
  value: V;
}

interface ChoiceFieldProps<V> {
  label: string;
  value: V;
  choices: readonly ChoiceOption<V>[];
  onChoose(value: V): void;
  hint?: string;
}

// A drop-down of fixed choices; the values may be of any type (the options are told apart by position).
// A stored value that none of the choices holds (an imported permission, a clip that is gone) is shown as it
// is, and stays unless another choice is picked.
export function ChoiceField<V>({ label, value, choices, onChoose, hint }: ChoiceFieldProps<V>) {
  const index = choices.findIndex((c) => c.value === value);
  return (
    <Field label={label} hint={hint}>
      {(id) => (
        <select
          id={id}
          class="input"
          value={String(index)}
          onChange={(e) => {
            const choice = choices[Number(e.currentTarget.value)];
            if (choice) onChoose(choice.value);
          }}
        >
          {index < 0 && <option value="-1">{String(value)}</option>}
          {choices.map((c, i) => (
            <option key={i} value={String(i)}>
              {c.label}
            </option>
          ))}
        </select>
      )}
    </Field>
  );
}

interface SwitchFieldProps {
  label: string;
  checked: boolean;
  onChange(checked: boolean): void;
}

// A labelled on/off switch, beside the editor's other fields.
export function SwitchField({ label, checked, onChange }: SwitchFieldProps) {
  return (
    <div class="field">
      <span class="field-label">{label}</span>
      <div class="switch-field">
        <Switch checked={checked} onChange={onChange} label={label} />
      </div>
    </div>
  );
}

interface CheckFieldProps {
  label: string;
  checked: boolean;
  onChange(checked: boolean): void;
}

export function CheckField({ label, checked, onChange }: CheckFieldProps) {
  return (
    <label class="check-field">
      <input type="checkbox" checked={checked} onChange={(e) => onChange(e.currentTarget.checked)} />
      <span>{label}</span>
    </label>
  );
}
