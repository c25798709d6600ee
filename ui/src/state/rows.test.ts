import { describe, expect, test } from 'vitest';

import { grow, MAX_SLICE, MIN_SLICE, nextSlice, sameFields, TAKE_APART_MS, TARGET_MS } from './rows';

describe('slices of a long list', () => {
  test.each([
    // last slice, what it cost (ms), next slice
    [40, TARGET_MS, 40], // on target: the same again
    [100, TARGET_MS * 2, 50], // twice the target: half
    [100, TARGET_MS / 4, 150], // far under: at most half as many again
    [100, 0, 150], // too fast to measure: the same
    [300, TARGET_MS * 100, MIN_SLICE], // a busy machine: never below the least slice, so the list completes
    [MAX_SLICE, TARGET_MS / 2, MAX_SLICE], // never above the largest
  ])('after %i rows that took %f ms: %i', (slice, ms, next) => {
    expect(nextSlice(slice, ms)).toBe(next);
  });

  // Taking a list apart aims at its own time per slice, within the same bounds.
  test.each([
    [500, TAKE_APART_MS, 500],
    [500, TAKE_APART_MS * 2, 250],
    [500, TAKE_APART_MS / 4, 750],
    [800, TAKE_APART_MS / 4, MAX_SLICE],
  ])('taking apart, after %i rows that took %f ms: %i', (slice, ms, next) => {
    expect(nextSlice(slice, ms, TAKE_APART_MS)).toBe(next);
  });

  test.each([
    [40, 100, 5000, 140],
    [4900, 100, 5000, Infinity], // the last slice completes the list
    [4950, 100, 5000, Infinity], // a slice reaching past the end too
    [40, 60, 100, Infinity],
  ])('%i shown, a slice of %i, %i in all: %f', (rows, slice, total, shown) => {
    expect(grow(rows, slice, total)).toBe(shown);
  });
});

describe('a row is drawn again only when its record changed', () => {
  const base = { id: 'a', name: 'hydrate', enabled: true, mediaId: null as string | null };
  const winners = [{ login: 'x' }];
  test.each([
    ['the same object', true, base, base],
    ['a copy read again', true, base, { ...base }],
    ['a switched field', false, base, { ...base, enabled: false }],
    ['null against empty', false, base, { ...base, mediaId: '' }],
    ['a field more', false, base, { ...base, extra: 1 }],
    ['a field missing', false, base, { id: 'a', name: 'hydrate', enabled: true }],
    ['another field of the same count', false, { id: 'a', x: undefined }, { id: 'a', y: undefined }],
    ['the same inner list', true, { id: 'r', winners }, { id: 'r', winners }],
    ['an equal inner list read again', false, { id: 'r', winners }, { id: 'r', winners: [{ login: 'x' }] }],
  ])('%s: the same %s', (_, same, a, b) => {
    expect(sameFields(a, b)).toBe(same);
  });
});
