// The address bar as the shell's routes use it: the History API, without reloading the page.

import { useEffect, useState } from 'preact/hooks';

import { deepLinkTarget, searchWithoutId } from './routes';

export interface Location {
  pathname: string;
  search: string;
}

const CHANGE = 'quorvane:navigate';

function readLocation(): Location {
  return { pathname: window.location.pathname, search: window.location.search };
}

// Goes to an address of the app; replace swaps the current history entry instead of adding one.
export function navigate(to: string, options: { replace?: boolean } = {}): void {
  if (options.replace) window.history.replaceState(null, '', to);
  else window.history.pushState(null, '', to);
  window.dispatchEvent(new Event(CHANGE));
}

export function useLocation(): Location {
  const [location, setLocation] = useState(readLocation);
  useEffect(() => {
    const update = () => {
      const next = readLocation();
      setLocation((prev) => (prev.pathname === next.pathname && prev.search === next.search ? prev : next));
    };
    window.addEventListener('popstate', update);
    window.addEventListener(CHANGE, update);
    update();
    return () => {
      window.removeEventListener('popstate', update);
      window.removeEventListener(CHANGE, update);
    };
  }, []);
  return location;
}

// For the record pages: once `list` has loaded (and again when it or the URL changes), the record named by
// the URL's "id" is opened and "id" leaves the URL, replacing the history entry. With no such record nothing
// happens and the parameter stays.
export function useDeepLink<T extends { id: string }>(list: readonly T[] | null, open: (record: T) => void): void {
  const { pathname, search } = useLocation();
  useEffect(() => {
    if (list === null) return;
    const record = deepLinkTarget(search, list);
    if (!record) return;
    open(record);
    navigate(pathname + searchWithoutId(search) + window.location.hash, { replace: true });
    // `open` is the page's own routine; a new function each render must not re-run the link.
  }, [list, pathname, search]);
}
