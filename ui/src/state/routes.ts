// The shell's routes: the URL path names the page. /import shows Settings, any other unknown path Dashboard;
// both are replaced in the address bar.

export type RouteId =
  | 'dashboard'
  | 'commands'
  | 'timers'
  | 'giveaways'
  | 'automations'
  | 'media'
  | 'variables'
  | 'settings';

export interface NavLink {
  route: RouteId;
  path: string;
  label: string;
}

// The sidebar's links, in order.
export const NAV_LINKS: readonly NavLink[] = [
  { route: 'dashboard', path: '/', label: 'Dashboard' },
  { route: 'commands', path: '/commands', label: 'Commands' },
  { route: 'timers', path: '/timers', label: 'Timers' },
  { route: 'giveaways', path: '/giveaways', label: 'Giveaways' },
  { route: 'automations', path: '/automations', label: 'Automations' },
  { route: 'media', path: '/media', label: 'Media' },
  { route: 'variables', path: '/variables', label: 'Variables' },
  { route: 'settings', path: '/settings', label: 'Settings' },
];

export interface ResolvedRoute {
  route: RouteId;
  // The path the address bar must be replaced with, or null when the path is a route as it is.
  replaceWith: string | null;
}

export function resolveRoute(pathname: string): ResolvedRoute {
  const link = NAV_LINKS.find((l) => l.path === pathname);
  if (link) return { route: link.route, replaceWith: null };
  if (pathname === '/import') return { route: 'settings', replaceWith: '/settings' };
  return { route: 'dashboard', replaceWith: '/' };
}

// A link is marked active when it names the current route ("Dashboard" only at exactly /).
export function isLinkActive(link: NavLink, pathname: string): boolean {
  return link.path === pathname;
}

// Deep links: /commands?id=… opens that record's editor once the page's list has loaded.

// The record that the URL's "id" names, or null (no parameter, or no record with that id).
export function deepLinkTarget<T extends { id: string }>(search: string, list: readonly T[]): T | null {
  const id = new URLSearchParams(search).get('id');
  if (id === null) return null;
  return list.find((r) => r.id === id) ?? null;
}

// The search part without "id" ("" when nothing else is left).
export function searchWithoutId(search: string): string {
  const params = new URLSearchParams(search);
  params.delete('id');
  const rest = params.toString();
  return rest ? `?${rest}` : '';
}
