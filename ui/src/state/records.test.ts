import { describe, expect, test } from 'vitest';

import type { ChatCommand, MediaClip } from '../api/records';
import {
  copyCommand,
  copyGiveaway,
  copyTimer,
  durationCell,
  durationFromText,
  mediaCell,
  newCommand,
  newGiveaway,
  newTimer,
  replaceById,
} from './records';

const clip = { id: 'c1', name: 'Airhorn', mediaType: 'audio' } as MediaClip;

describe('copies open as new, enabled records', () => {
  test.each([
    ['hello', 'hello_copy'],
    ['  ', ''],
    ['', ''],
  ])('command %j copies as %j', (name, copied) => {
    const cmd: ChatCommand = { ...newCommand(), id: 'x', name, enabled: false };
    expect(copyCommand(cmd)).toEqual({ ...cmd, id: '', name: copied, enabled: true });
  });

  test.each([
    ['Hydrate', 'Hydrate (copy)'],
    ['', 'Timer (copy)'],
    ['   ', 'Timer (copy)'],
  ])('timer %j copies as %j', (name, copied) => {
    const copy = copyTimer({ ...newTimer(), id: 'x', name, enabled: false });
    expect([copy.id, copy.name, copy.enabled]).toEqual(['', copied, true]);
  });

  test.each([
    ['Merch', 'Merch (copy)'],
    ['', 'Giveaway (copy)'],
  ])('giveaway %j copies as %j', (title, copied) => {
    const copy = copyGiveaway({ ...newGiveaway(), id: 'x', title, enabled: false });
    expect([copy.id, copy.title, copy.enabled]).toEqual(['', copied, true]);
  });
});

describe('cells and fields', () => {
  test.each([
    [null, '—'],
    ['', '—'],
    ['c1', 'Airhorn'],
    ['gone-id', 'gone-id'],
  ])('media %j shows %j', (mediaId, text) => {
    expect(mediaCell(mediaId, [clip])).toBe(text);
  });

  test.each([
    [null, 'Manual'],
    [0, 'Manual'],
    [5, '5 min'],
  ])('duration %j shows %j', (mins, text) => {
    expect(durationCell(mins)).toBe(text);
  });

  test.each([
    ['', null],
    ['  ', null],
    ['10', 10],
    ['2.6', 3],
    ['-4', 0],
    ['abc', 0],
  ])('auto-draw %j gives %j', (text, mins) => {
    expect(durationFromText(text)).toBe(mins);
  });

  test('a changed record takes its place; an unknown one changes nothing', () => {
    const list = [
      { id: 'a', n: 1 },
      { id: 'b', n: 2 },
    ];
    expect(replaceById(list, { id: 'b', n: 3 })).toEqual([list[0], { id: 'b', n: 3 }]);
    expect(replaceById(list, { id: 'z', n: 9 })).toEqual(list);
  });
});
