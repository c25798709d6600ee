import type { ComponentChildren } from 'preact';

import './PageHead.css';

interface Props {
  title: string;
  description: ComponentChildren;
  actions?: ComponentChildren;
}

// The head of a page: its title, a one-line description and the page's main button.
export function PageHead({ title, description, actions }: Props) {
  return (
    <header class="page-head">
      <div>
        <h1>{title}</h1>
        <p class="muted">{description}</p>
      </div>
      {actions && <div class="page-head-actions">{actions}</div>}
    </header>
  );
}
