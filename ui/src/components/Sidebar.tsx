import type { BotStatus } from '../api/records';
import { connectionLine } from '../state/connection';
import { isLinkActive, NAV_LINKS } from '../state/routes';

import './Sidebar.css';

interface Props {
  pathname: string;
  status: BotStatus | null;
  onNavigate(path: string): void;
}

// The shell's sidebar: the brand, the page links and the connection line.
export function Sidebar({ pathname, status, onNavigate }: Props) {
  return (
    <aside class="sidebar">
      <div class="sidebar-brand">
        <img src="/sentinel.svg" width={42} height={42} alt="" />
        <div>
          <div class="sidebar-name">Quorvane</div>
          <div class="sidebar-tag">Local Twitch bot</div>
        </div>
      </div>
      <nav class="sidebar-nav" aria-label="Pages">
        {NAV_LINKS.map((link) => {
          const active = isLinkActive(link, pathname);
          return (
            <a
              key={link.path}
              href={link.path}
              class={active ? 'nav-link active' : 'nav-link'}
              aria-current={active ? 'page' : undefined}
              onClick={(e) => {
                // A plain click stays in the page; a click with a modifier key is the browser's.
                if (e.button !== 0 || e.ctrlKey || e.metaKey || e.shiftKey || e.altKey) return;
                e.preventDefault();
                onNavigate(link.path);
              }}
            >
              {link.label}
            </a>
          );
        })}
      </nav>
      <ConnectionFoot status={status} />
    </aside>
  );
}

export function ConnectionFoot({ status }: { status: BotStatus | null }) {
  const line = connectionLine(status);
  return (
    <div class="sidebar-foot">
      <span class={line.lit ? 'conn-dot lit' : 'conn-dot'} aria-hidden="true" />
      <span class="conn-text">{line.text}</span>
    </div>
  );
}
