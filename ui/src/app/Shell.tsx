// The shell around the pages: the sidebar, the page of the route, the update notice.

import { useEffect, useState } from 'preact/hooks';

import { checkForUpdate } from '../api/commands';
import { onEvent } from '../api/events';
import type { UpdateInfo } from '../api/records';
import { Sidebar } from '../components/Sidebar';
import { useAppContext } from '../state/appContext';
import { coalesced } from '../state/coalesce';
import { NAV_LINKS, resolveRoute } from '../state/routes';
import { navigate, useLocation } from '../state/router';
import { shouldShowUpdate } from '../state/startup';
import { PAGES } from './pages';
import { UpdateNotice } from './UpdateNotice';

import './Shell.css';

export function Shell() {
  const { status, refreshStatus } = useAppContext();
  const { pathname } = useLocation();
  const { route, replaceWith } = resolveRoute(pathname);
  const [update, setUpdate] = useState<UpdateInfo | null>(null);

  // /import and unknown paths are replaced in the address bar; their page shows at once.
  useEffect(() => {
    if (replaceWith !== null) navigate(replaceWith, { replace: true });
  }, [pathname, replaceWith]);

  // A "status-changed" payload lacks the stored settings; the status is read again instead (once for a burst).
  // It is also read once as the shell starts listening: a change made after start-up's own read, whose event
  // came before this listener, would go unseen until the next one.
  useEffect(() => {
    const refresh = coalesced(refreshStatus);
    const unlisten = onEvent('status-changed', refresh);
    refresh();
    return unlisten;
  }, [refreshStatus]);

  useEffect(() => {
    let alive = true;
    checkForUpdate().then(
      (info) => {
        if (alive && shouldShowUpdate(info)) setUpdate(info);
      },
      () => undefined,
    );
    return () => {
      alive = false;
    };
  }, []);

  const Page = PAGES[route];
  const activePath = NAV_LINKS.find((l) => l.route === route)?.path ?? '/';
  return (
    <div class="shell">
      <Sidebar pathname={activePath} status={status} onNavigate={(path) => navigate(path)} />
      <main class="shell-main">
        <Page key={route} />
      </main>
      {update && <UpdateNotice info={update} onClose={() => setUpdate(null)} />}
    </div>
  );
}
