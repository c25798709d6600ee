interface Props {
  title: string;
  text: string;
  marked?: boolean;
  disabled?: boolean;
  onClick(): void;
}

// One of the wizard's choice cards: a title and a line under it.
export function Choice({ title, text, marked, disabled, onClick }: Props) {
  return (
    <button
      type="button"
      class={marked ? 'choice marked' : 'choice'}
      aria-pressed={marked === undefined ? undefined : marked}
      disabled={disabled}
      onClick={onClick}
    >
      <span class="choice-title">{title}</span>
      <span class="choice-text">{text}</span>
    </button>
  );
}
