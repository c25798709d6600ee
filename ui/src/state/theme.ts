// The theme: "light" or "dark" on the root element's data-theme, remembered in browser storage under one key.
// index.html's bootstrap applies the stored value before the bundle loads; these routines do every change.

import type { Theme } from '../api/records';

export const THEME_KEY = 'Quorvane-theme';

type ThemeStorage = Pick<Storage, 'getItem' | 'setItem'>;
type ThemeRoot = Pick<Element, 'setAttribute'>;

// Any value other than "light" counts as "dark".
export function normalizeTheme(value: unknown): Theme {
  return value === 'light' ? 'light' : 'dark';
}

// The stored theme; anything else, or a storage that cannot be read, gives "dark".
export function readStoredTheme(storage: ThemeStorage | null): Theme {
  try {
    return normalizeTheme(storage?.getItem(THEME_KEY));
  } catch {
    return 'dark';
  }
}

// The one routine for every theme change: sets data-theme and stores the value (storage failures ignored).
export function applyTheme(value: unknown, root: ThemeRoot, storage: ThemeStorage | null): Theme {
  const theme = normalizeTheme(value);
  root.setAttribute('data-theme', theme);
  try {
    storage?.setItem(THEME_KEY, theme);
  } catch {
    // Storage refused (private mode, quota): the theme still applies for this page.
  }
  return theme;
}

// Reading window.localStorage itself throws where storage is blocked.
function pageStorage(): ThemeStorage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function currentTheme(): Theme {
  return normalizeTheme(document.documentElement.getAttribute('data-theme'));
}

export function applyPageTheme(value: unknown): Theme {
  return applyTheme(value, document.documentElement, pageStorage());
}

export function applyStoredPageTheme(): Theme {
  return applyPageTheme(readStoredTheme(pageStorage()));
}
