// The shell around the pages: the sidebar, the page of the route, the update notice.

import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';

import { checkForUpdate } from '../api/commands';
import { onEvent } from '../api/events';
import type { UpdateInfo } from '../api/records';
import { Sidebar } from '../components/Sidebar';
import { useAppContext } from '../state/appContext';
import { coalesced } from '../state/coalesce';
import { NAV_LINKS, resolveRoute, type RouteId } from '../state/routes';
import { hasListsToTakeApart, takeListsApart } from '../state/rows';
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

  const shown = useShownRoute(route);
  const Page = PAGES[shown.route];
  const activePath = NAV_LINKS.find((l) => l.route === route)?.path ?? '/';
  return (
    <div class="shell">
      <Sidebar pathname={activePath} status={status} onNavigate={(path) => navigate(path)} />
      <main class="shell-main">
        <Page key={`${shown.route}:${shown.visit}`} />
      </main>
      {update && <UpdateNotice info={update} onClose={() => setUpdate(null)} />}
    </div>
  );
}

interface ShownRoute {
  route: RouteId;
  visit: number; // counts the pages shown: a page shown anew is mounted anew, also on the same route
  leaving: boolean; // the page shown is taking its long lists apart
}

// The route whose page shows. A new route's page shows at once, unless the page shown holds a long list:
// that list is taken apart first, a slice per task (rows.ts), and then the page of the route asked for last
// shows, mounted anew even when that is the route it left (its list is gone).
function useShownRoute(route: RouteId): ShownRoute {
  const [shown, setShown] = useState<ShownRoute>({ route, visit: 0, leaving: false });
  const wanted = useRef(route);
  wanted.current = route;
  const changed = route !== shown.route;
  const waits = shown.leaving || (changed && hasListsToTakeApart());
  useLayoutEffect(() => {
    if (!changed || shown.leaving) return;
    if (!waits) {
      setShown({ route, visit: shown.visit + 1, leaving: false });
      return;
    }
    setShown({ ...shown, leaving: true });
    void takeListsApart().then(() =>
      setShown((s) => ({ route: wanted.current, visit: s.visit + 1, leaving: false })),
    );
  }, [route, shown, changed, waits]);
  if (waits || !changed) return shown;
  return { route, visit: shown.visit + 1, leaving: false };
}
