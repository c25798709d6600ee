import { describe, expect, test } from 'vitest';

import { coalesced } from './coalesce';

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('coalesced reloads', () => {
  test('a burst during a reload costs one more reload, which starts after it', async () => {
    const started: number[] = [];
    const finish: (() => void)[] = [];
    const reload = coalesced(
      () =>
        new Promise<void>((resolve) => {
          started.push(started.length + 1);
          finish.push(resolve);
        }),
    );
    reload();
    await settle();
    for (let i = 0; i < 100; i++) reload();
    await settle();
    expect(started).toEqual([1]);
    finish[0]();
    await settle();
    expect(started).toEqual([1, 2]);
    finish[1]();
    await settle();
    expect(started).toEqual([1, 2]);
    // Quiet again: the next event reloads at once.
    reload();
    await settle();
    expect(started).toEqual([1, 2, 3]);
  });

  test('a failing reload does not stop the next', async () => {
    let calls = 0;
    const reload = coalesced(async () => {
      calls++;
      throw new Error('refused');
    });
    reload();
    await settle();
    reload();
    await settle();
    expect(calls).toBe(2);
  });
});
