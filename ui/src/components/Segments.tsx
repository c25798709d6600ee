import './Segments.css';

interface Props {
  count: number;
  lit: number; // segments 1..lit are lit
  label: string;
}

// A progress bar of segments with its label under it.
export function Segments({ count, lit, label }: Props) {
  return (
    <div class="segments">
      <div class="segments-bar" aria-hidden="true">
        {Array.from({ length: count }, (_, i) => (
          <span key={i} class={i < lit ? 'segment segment-lit' : 'segment'} />
        ))}
      </div>
      <p class="segments-label">{label}</p>
    </div>
  );
}
