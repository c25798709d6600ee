import { describe, expect, test } from 'vitest';

import { applyTheme, readStoredTheme, THEME_KEY } from './theme';

class FakeStorage {
  items = new Map<string, string>();
  constructor(
    stored?: string,
    private readonly broken = false,
  ) {
    if (stored !== undefined) this.items.set(THEME_KEY, stored);
  }
  getItem(key: string) {
    if (this.broken) throw new Error('SecurityError');
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    if (this.broken) throw new Error('QuotaExceededError');
    this.items.set(key, value);
  }
}

class FakeRoot {
  attrs = new Map<string, string>();
  setAttribute(name: string, value: string) {
    this.attrs.set(name, value);
  }
}

describe('theme', () => {
  test.each([
    { stored: 'light', theme: 'light' },
    { stored: 'dark', theme: 'dark' },
    { stored: 'Light', theme: 'dark' },
    { stored: 'LIGHT', theme: 'dark' },
    { stored: ' light', theme: 'dark' },
    { stored: 'blue', theme: 'dark' },
    { stored: undefined, theme: 'dark' },
  ])('stored $stored reads as $theme', ({ stored, theme }) => {
    expect(readStoredTheme(new FakeStorage(stored))).toBe(theme);
  });

  test('unreadable or missing storage reads as dark', () => {
    expect(readStoredTheme(new FakeStorage('light', true))).toBe('dark');
    expect(readStoredTheme(null)).toBe('dark');
  });

  test.each([
    { value: 'light', theme: 'light' },
    { value: 'dark', theme: 'dark' },
    { value: '', theme: 'dark' },
    { value: 'Light', theme: 'dark' },
    { value: null, theme: 'dark' },
  ])('applying $value sets and stores $theme', ({ value, theme }) => {
    const storage = new FakeStorage();
    const root = new FakeRoot();
    expect(applyTheme(value, root, storage)).toBe(theme);
    expect(root.attrs.get('data-theme')).toBe(theme);
    expect(storage.items.get(THEME_KEY)).toBe(theme);
  });

  test('a storage that refuses the write still gets the theme applied', () => {
    const root = new FakeRoot();
    expect(applyTheme('light', root, new FakeStorage(undefined, true))).toBe('light');
    expect(root.attrs.get('data-theme')).toBe('light');
  });
});
