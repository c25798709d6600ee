import { describe, expect, test } from 'vitest';

import type { AppSettings, BotStatus, UpdateInfo } from '../api/records';
import { connectionLine } from './connection';
import { loadStart, shouldShowUpdate } from './startup';
import { defaultSettings } from './wizard';

const status = (patch: Partial<BotStatus> = {}): BotStatus => ({
  connected: false,
  connecting: false,
  botLogin: null,
  channel: null,
  live: false,
  lastError: null,
  chatLines: 0,
  setupComplete: false,
  adsListening: false,
  adsError: null,
  ...patch,
});

const settings = (theme: string): AppSettings => ({ ...defaultSettings('dark'), theme });

describe('start-up', () => {
  test.each([
    { name: 'both answer', st: status({ setupComplete: true }), se: settings('light'), done: true, theme: 'light' },
    { name: 'setup not complete', st: status(), se: settings('dark'), done: false, theme: 'dark' },
    { name: 'get_status fails', st: null, se: settings('light'), done: false, theme: 'light' },
    { name: 'get_settings fails', st: status({ setupComplete: true }), se: null, done: true, theme: null },
    { name: 'empty theme', st: status({ setupComplete: true }), se: settings(''), done: true, theme: null },
    { name: 'both fail', st: null, se: null, done: false, theme: null },
  ])('$name', async ({ st, se, done, theme }) => {
    const result = await loadStart({
      getStatus: () => (st ? Promise.resolve(st) : Promise.reject('state not managed')),
      getSettings: () => (se ? Promise.resolve(se) : Promise.reject('disk I/O error')),
    });
    expect(result).toEqual({ status: st, setupComplete: done, theme });
  });

  test.each([
    { updateAvailable: true, dismissed: false, show: true },
    { updateAvailable: true, dismissed: true, show: false },
    { updateAvailable: false, dismissed: false, show: false },
  ])('update available $updateAvailable, dismissed $dismissed: notice $show', ({ updateAvailable, dismissed, show }) => {
    const info: UpdateInfo = {
      currentVersion: '0.1.8',
      latestVersion: '0.2.0',
      updateAvailable,
      dismissed,
      downloadUrl: 'https://quorvane.app/Quorvane/downloads.html',
      notes: null,
    };
    expect(shouldShowUpdate(info)).toBe(show);
  });
});

describe('connection line', () => {
  test.each([
    { s: null, lit: false, text: 'Offline' },
    { s: status(), lit: false, text: 'Offline' },
    { s: status({ connecting: true }), lit: false, text: 'Connecting…' },
    { s: status({ connected: true, channel: 'chan' }), lit: true, text: 'Online · #chan' },
    { s: status({ connected: true, channel: null }), lit: true, text: 'Online · #—' },
    { s: status({ connected: true, channel: '' }), lit: true, text: 'Online · #—' },
    { s: status({ connected: true, channel: 'chan', live: true }), lit: true, text: 'Online · #chan · LIVE' },
    { s: status({ live: true }), lit: false, text: 'Offline · LIVE' },
  ])('$text', ({ s, lit, text }) => {
    expect(connectionLine(s)).toEqual({ lit, text });
  });
});
