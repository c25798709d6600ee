import './Switch.css';

interface Props {
  checked: boolean;
  onChange(checked: boolean): void;
  label: string; // the accessible name, e.g. "Toggle !hello"
  disabled?: boolean;
}

// The switch's width, for a table column of switches.
export const SWITCH_WIDTH = '42px';

// An on/off toggle, 42 × 24.
export function Switch({ checked, onChange, label, disabled = false }: Props) {
  return (
    <button
      type="button"
      role="switch"
      class="switch"
      aria-checked={checked}
      aria-label={label}
      title={label}
      disabled={disabled}
      onClick={() => onChange(!checked)}
    />
  );
}
