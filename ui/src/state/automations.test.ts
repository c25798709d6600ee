import { describe, expect, test } from 'vitest';

import type { Automation, BotStatus, MediaClip } from '../api/records';
import { adPanelLine, DEFAULT_CHAT_PAYLOAD, findClip, newAutomation, thenCell, withAction } from './automations';

const clip = (id: string, name: string) => ({ id, name, mediaType: 'sound' }) as MediaClip;
const clips = [clip('c1', 'Airhorn'), clip('c2', 'Bell')];
const auto = (change: Partial<Automation>): Automation => ({ ...newAutomation(), id: 'a', ...change });

describe('changing "Then" changes the payload', () => {
  test.each([
    ['chat', 'hello', 'play_media', clips, 'c1'],
    ['chat', 'hello', 'play_media', [], ''],
    ['play_media', 'c2', 'chat', clips, DEFAULT_CHAT_PAYLOAD],
    ['play_media', 'c2', 'enable_timer', clips, ''],
    ['play_media', 'c2', 'disable_command', clips, ''],
    ['chat', 'hello', 'enable_timer', clips, 'hello'],
    ['enable_command', 'hype', 'disable_timer', clips, 'hype'],
    ['enable_timer', 'Hydrate', 'chat', clips, 'Hydrate'],
    ['play_media', 'c2', 'play_media', clips, 'c2'],
  ])('%s (%j) → %s gives %j', (from, payload, to, list, expected) => {
    const changed = withAction(auto({ actionType: from, actionPayload: payload }), to, list);
    expect([changed.actionType, changed.actionPayload]).toEqual([to, expected]);
  });
});

describe('the "Then" cell finds clips as the engine does', () => {
  const named = [clip('c1', 'Airhorn'), clip('c2', 'airhorn'), clip('c3', 'Ärger'), clip('  c4 ', 'Gap')];
  test.each([
    ['c1', 'play media: Airhorn'],
    ['AIRHORN', 'play media: Airhorn'], // the first in list order
    ['  bell  ', 'play media:   bell  '], // no such clip: the payload itself
    [' c2 ', 'play media: airhorn'], // a trimmed id
    ['C2', 'play media: airhorn'], // the id lower-cased matches
    ['ärger', 'play media: ärger'], // case is ignored for ASCII letters only
    ['ÄRGER', 'play media: ÄRGER'],
    ['  c4 ', 'play media: Gap'], // the exact id, untrimmed
    ['', 'play media: '],
  ])('payload %j shows %j', (payload, text) => {
    expect(thenCell(auto({ actionType: 'play_media', actionPayload: payload }), named)).toBe(text);
  });

  test('other actions show the action type and the payload', () => {
    expect(thenCell(auto({ actionType: 'enable_timer', actionPayload: 'Hydrate' }), clips)).toBe(
      'enable_timer: Hydrate',
    );
    expect(thenCell(auto({ actionType: 'chat', actionPayload: 'c1' }), clips)).toBe('chat: c1');
  });

  // Whichever of the two matches comes first in the list, as the engine's single pass over it finds.
  test.each([
    [[clip('x1', 'Zed'), clip('zed', 'Other')], 'Zed'],
    [[clip('zed', 'Other'), clip('x1', 'Zed')], 'Other'],
  ])('a payload that is one clip\'s id and another\'s name plays the first of them', (list, name) => {
    expect(findClip(' ZED', list)?.name).toBe(name);
  });

  test('an unknown clip is not found', () => {
    expect(findClip('nope', clips)).toBeUndefined();
  });
});

describe('the ad-break panel', () => {
  const status = (change: Partial<BotStatus>) => ({ connected: false, adsListening: false, adsError: null, ...change }) as BotStatus;
  const tail = ' Only midrolls fire — not viewer prerolls.';
  const armed = [auto({ triggerType: 'ad_end' })];

  test.each([
    [[], status({ adsListening: true })],
    [[auto({ triggerType: 'ad_start', enabled: false }), auto({ triggerType: 'raid' })], status({})],
  ])('is absent without an enabled ad automation', (autos, s) => {
    expect(adPanelLine(autos, s)).toBeNull();
  });

  test.each([
    [status({ adsListening: true, adsError: 'x', connected: true }), 'Armed — listening for midrolls (Run Ad / Ads Manager). Activity logs start and end.'],
    [status({ adsError: 'Ads token expired', connected: true }), 'Ads token expired'],
    [status({ connected: true }), 'Not armed yet — check Activity for auth errors, or reconnect the bot.'],
    [status({}), 'Connect the bot to arm ad triggers.'],
    [null, 'Connect the bot to arm ad triggers.'],
  ])('with status %j reads its line', (s, line) => {
    expect(adPanelLine(armed, s)).toBe(line + tail);
  });
});
