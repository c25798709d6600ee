import type { ComponentChildren } from 'preact';

import './CollapsibleSection.css';

interface Props {
  title: string;
  summary: ComponentChildren;
  children: ComponentChildren;
}

// A section that shows its title and summary, closed at first, and opens on a click.
export function CollapsibleSection({ title, summary, children }: Props) {
  return (
    <details class="collapsible panel">
      <summary>
        <span class="collapsible-title">{title}</span>
        <span class="collapsible-summary">{summary}</span>
      </summary>
      <div class="collapsible-body">{children}</div>
    </details>
  );
}
