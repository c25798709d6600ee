import type { ComponentChildren } from 'preact';

import { openHttps } from '../api/platform';

interface Props {
  href: string;
  children: ComponentChildren;
}

// A link to an outside page: it opens in the system browser, never inside the app's window.
export function ExternalLink({ href, children }: Props) {
  return (
    <a
      href={href}
      target="_blank"
      rel="noreferrer noopener"
      onClick={(e) => {
        e.preventDefault();
        void openHttps(href);
      }}
    >
      {children}
    </a>
  );
}
