import { describe, expect, test } from 'vitest';

import { deepLinkTarget, isLinkActive, NAV_LINKS, resolveRoute, searchWithoutId } from './routes';

describe('routes', () => {
  test.each([
    ['/', 'dashboard', null],
    ['/commands', 'commands', null],
    ['/timers', 'timers', null],
    ['/giveaways', 'giveaways', null],
    ['/automations', 'automations', null],
    ['/media', 'media', null],
    ['/variables', 'variables', null],
    ['/settings', 'settings', null],
    ['/import', 'settings', '/settings'],
    ['/nowhere', 'dashboard', '/'],
    ['/Commands', 'dashboard', '/'],
    ['/commands/', 'dashboard', '/'],
    ['/index.html', 'dashboard', '/'],
  ])('%s shows %s', (path, route, replaceWith) => {
    expect(resolveRoute(path)).toEqual({ route, replaceWith });
  });

  test('the sidebar lists the pages in order', () => {
    expect(NAV_LINKS.map((l) => `${l.label} ${l.path}`)).toEqual([
      'Dashboard /',
      'Commands /commands',
      'Timers /timers',
      'Giveaways /giveaways',
      'Automations /automations',
      'Media /media',
      'Variables /variables',
      'Settings /settings',
    ]);
  });

  test('"Dashboard" is active only at exactly /', () => {
    const dashboard = NAV_LINKS[0];
    expect(isLinkActive(dashboard, '/')).toBe(true);
    expect(isLinkActive(dashboard, '/commands')).toBe(false);
    expect(NAV_LINKS.filter((l) => isLinkActive(l, '/timers')).map((l) => l.label)).toEqual(['Timers']);
  });
});

describe('deep links', () => {
  const list = [{ id: 'a1' }, { id: 'b 2&x' }];

  test.each([
    ['?id=a1', 'a1'],
    ['?tab=x&id=a1', 'a1'],
    ['?id=b%202%26x', 'b 2&x'],
    ['?id=zz', null],
    ['?id=', null],
    ['', null],
  ])('%s names %s', (search, id) => {
    expect(deepLinkTarget(search, list)?.id ?? null).toBe(id);
  });

  test.each([
    ['?id=a1', ''],
    ['?tab=x&id=a1', '?tab=x'],
    ['?id=a1&tab=x', '?tab=x'],
    ['', ''],
  ])('%s without id is "%s"', (search, rest) => {
    expect(searchWithoutId(search)).toBe(rest);
  });
});
