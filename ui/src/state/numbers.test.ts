import { describe, expect, test } from 'vitest';

import { clamp, integerOr, numberOr } from './numbers';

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
