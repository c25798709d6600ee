import { describe, expect, test } from 'vitest';

import { clamp, integerOr, numberOr, wholeNumber } from './numbers';

describe('number fields', () => {
  test.each([
    ['15', 15],
    [' 7 ', 7],
    ['2.5', 2.5],
    ['-3', -3],
    ['', 9],
    ['   ', 9],
    ['abc', 9],
    ['12abc', 9],
    ['Infinity', 9],
  ])('numberOr(%j, 9) = %j', (text, n) => {
    expect(numberOr(text, 9)).toBe(n);
  });

  test.each([
    ['15', 15],
    ['2.9', 2],
    ['-2.9', -2],
    ['-0.4', 0],
    ['0', 0],
    ['', 1],
    ['x', 1],
    ['9007199254740991', 9007199254740991],
    ['9007199254740992', 1],
    ['1e21', 1],
  ])('integerOr(%j, 1) = %j', (text, n) => {
    expect(Object.is(integerOr(text, 1), n)).toBe(true);
  });

  test.each([
    [150, 100],
    [-5, 0],
    [42, 42],
  ])('clamp(%j, 0, 100) = %j', (n, out) => {
    expect(clamp(n, 0, 100)).toBe(out);
  });
});

describe('whole-number fields', () => {
  const interval = { fallback: 1, min: 1 };
  const cooldown = { fallback: 0, min: 0 };
  test.each([
    ['15', interval, 15],
    ['', interval, 1],
    ['abc', interval, 1],
    ['0', interval, 1],
    ['-7', interval, 1],
    ['2.4', interval, 2],
    ['2.5', interval, 3],
    ['0.4', interval, 1],
    ['1e3', interval, 1000],
    ['9007199254740993', interval, Number.MAX_SAFE_INTEGER],
    ['1e300', interval, Number.MAX_SAFE_INTEGER],
    ['', cooldown, 0],
    ['-0.2', cooldown, 0],
    ['-5', cooldown, 0],
    ['4.6', cooldown, 5],
    [' 30 ', cooldown, 30],
  ])('%j with %j gives %j', (text, rule, n) => {
    const out = wholeNumber(text, rule);
    expect(Object.is(out, n)).toBe(true);
    // Whatever comes out is written by JSON as a plain integer.
    expect(JSON.stringify(out)).toMatch(/^\d+$/);
  });
});
