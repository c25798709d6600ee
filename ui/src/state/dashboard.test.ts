import { describe, expect, test } from 'vitest';

import type { ActivityEntry, ChatMessage } from '../api/records';
import { activityHref, addActivity, appendChat, canSend, kindLabel, statusTiles } from './dashboard';
import { runningLine, winnersToast } from './giveaways';
import { activityTime, localDateTime, localTimeOfDay } from './times';

function entry(n: number): ActivityEntry {
  return { id: `e${n}`, at: '', kind: 'command', title: `t${n}`, detail: '', path: '/', entityId: null };
}

function chat(n: number): ChatMessage {
  return { user: `u${n}`, message: `m${n}` };
}

describe('the chat peek and the activity list', () => {
  test.each([
    [0, 1],
    [40, 41],
    [41, 41],
  ])('%i lines and one more show %i', (before, shown) => {
    let peek: ChatMessage[] = [];
    for (let i = 1; i <= before; i++) peek = appendChat(peek, chat(i));
    peek = appendChat(peek, chat(before + 1));
    expect(peek.length).toBe(shown);
    expect(peek.at(-1)).toEqual(chat(before + 1));
    expect(peek[0]).toEqual(chat(before + 1 - (shown - 1)));
  });

  test('with 100 entries, a new one comes first and the oldest goes', () => {
    let list: ActivityEntry[] = [];
    for (let i = 1; i <= 100; i++) list = addActivity(list, entry(i));
    expect([list.length, list[0].id, list[99].id]).toEqual([100, 'e100', 'e1']);
    list = addActivity(list, entry(101));
    expect([list.length, list[0].id, list[99].id]).toEqual([100, 'e101', 'e2']);
  });
});

describe('activity rows', () => {
  test.each([
    ['command', 'Command', 'accent-2'],
    ['timer', 'Timer', 'brand'],
    ['automation', 'Automation', 'success'],
    ['media', 'Media', 'accent'],
    ['giveaway', 'Giveaway', 'gold'],
    ['chat', 'Chat', 'muted'],
    ['ad_break', 'ad_break', 'muted'],
    ['constructor', 'constructor', 'muted'],
  ])('kind %j is labelled %j', (kind, label, tone) => {
    expect(kindLabel(kind)).toEqual({ label, tone });
  });

  test.each([
    ['/commands', 'abc-1', '/commands?id=abc-1'],
    ['/giveaways', 'a b&c=d', '/giveaways?id=a%20b%26c%3Dd'],
    ['/timers', null, '/timers'],
    ['/timers', '', '/timers'],
    ['/', null, '/'],
    // Only paths of the app itself.
    ['https://example.com/x', 'id', '/?id=id'],
    ['//example.com/x', null, '/'],
    ['/\\example.com', null, '/'],
    ['javascript:alert(1)', null, '/'],
    ['', null, '/'],
  ])('path %j with id %j opens %j', (path, entityId, href) => {
    expect(activityHref({ path, entityId })).toBe(href);
  });

  test('times: two-digit hour, minute and second in local time; anything else as it came', () => {
    expect(activityTime('2026-01-02T03:04:05Z')).toMatch(/\d\d.\d\d.\d\d/);
    for (const show of [activityTime, localTimeOfDay, localDateTime]) expect(show('not a time')).toBe('not a time');
  });

  test.each(['2026-01-02T03:04:05Z', '2026-07-31T23:59:59.5+02:00', '1999-12-31T12:00:00.123456Z'])(
    'the kept formatters show %s as toLocaleTimeString does',
    (at) => {
      const date = new Date(at);
      const hms = { hour: '2-digit', minute: '2-digit', second: '2-digit' } as const;
      expect(activityTime(at)).toBe(date.toLocaleTimeString(undefined, hms));
      expect(localTimeOfDay(at)).toBe(date.toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' }));
    },
  );
});

describe('tiles and giveaway texts', () => {
  test.each([
    [null, { status: 'Offline', channel: '#—', stream: 'Offline' }],
    [{ connected: true, channel: 'chan', live: true }, { status: 'Connected', channel: '#chan', stream: 'LIVE' }],
    [{ connected: false, channel: '', live: false }, { status: 'Offline', channel: '#—', stream: 'Offline' }],
  ])('%j shows %j', (status, tiles) => {
    expect(statusTiles(status as never)).toEqual(tiles);
  });

  test.each([
    [[], 'No winners'],
    [[{ userId: '1', login: 'ann' }], 'Winner: ann'],
    [
      [
        { userId: '1', login: 'ann' },
        { userId: '2', login: 'bob' },
      ],
      'Winner: ann, bob',
    ],
  ])('winners %j toast %j', (winners, text) => {
    expect(winnersToast(winners)).toBe(text);
  });

  test('the running line names the end only for a timed run', () => {
    const run = {
      giveaway: { title: 'Merch' },
      entryCount: 3,
      endsAt: null,
    } as never;
    expect(runningLine(run)).toBe('Merch · 3 entered');
    const timed = { ...(run as object), endsAt: '2026-01-02T03:04:05Z' } as never;
    expect(runningLine(timed)).toBe(`Merch · 3 entered · ends ${localTimeOfDay('2026-01-02T03:04:05Z')}`);
  });

  test.each([
    ['hi', true, true],
    ['  ', true, false],
    ['hi', false, false],
  ])('send %j while connected %s: %s', (text, connected, ok) => {
    expect(canSend(text, connected)).toBe(ok);
  });
});
