// Long lists on the record pages. The first rows are drawn with the page and the rest a slice at a time,
// one slice per frame, so that a page of thousands of records shows at once and answers input while the
// rest is added; every row still ends up in the page (its find, assistive technology). A row is drawn again
// only when its record changed. Leaving the page, a long list is taken apart a slice at a time.

import { type RefObject } from 'preact';
import { useCallback, useLayoutEffect, useRef, useState } from 'preact/hooks';

// Drawn with the page: more rows than the tallest window shows.
export const FIRST_ROWS = 40;

// A slice is sized so that adding it (drawing its rows and laying them out) takes about TARGET_MS. WebKit
// draws and lays out a new row in 0.2 to 0.6 ms, more on a busy machine, so the size follows what the last
// slice cost. It grows by at most half from one slice to the next (a doubled slice of rows with longer texts
// took over 100 ms) and never drops below MIN_SLICE, so that the list gets complete even on a machine too
// busy to add that many rows in the time. A slice now and then takes twice its usual time (a collection,
// the engine's memory upkeep), so the target leaves that much room under 100 ms; a list of 5,000 takes
// about a fifth longer to complete than it did at 40 ms.
export const TARGET_MS = 30;
export const MIN_SLICE = 30;
export const MAX_SLICE = 1000;

// The size of the next slice, after one of `slice` rows that took `ms` to add (or to take out, aiming at
// `target`).
export function nextSlice(slice: number, ms: number, target = TARGET_MS): number {
  const fitting = Math.round((slice * target) / Math.max(ms, 1));
  return Math.max(MIN_SLICE, Math.min(fitting, Math.round(slice * 1.5), MAX_SLICE));
}

// How many rows are shown after one slice more: Infinity once the list is complete, so that a record added
// later (a save, a copy) shows at once.
export function grow(rows: number, slice: number, total: number): number {
  return rows + slice >= total ? Infinity : rows + slice;
}

// How many of `total` rows to draw now: FIRST_ROWS at first, then a slice more after each frame. While
// rows are still to come, `holder` (the element around the rows) keeps the height that the whole list will
// take, estimated from the rows drawn first: the page around it then keeps its size, where each slice used
// to resize it and WebKit drew the whole window again (the rounded panel, the page's gradient) every frame.
export function useShownRows(total: number, holder: RefObject<HTMLElement | null>): number {
  const [shown, setShown] = useState({ rows: FIRST_ROWS, slice: FIRST_ROWS, leaving: false });
  const sliceStart = useRef<number | null>(null);
  const lastCost = useRef(TARGET_MS);
  const reserved = useRef<number | null>(null);
  const count = Math.min(total, shown.rows);
  const taken = useTakenApartOnLeaving(count, () => {
    const box = holder.current;
    // The page keeps its height while the rows go, and shows no change until the next page replaces it.
    if (box) box.style.minHeight = `${box.getBoundingClientRect().height}px`;
    lastCost.current = TAKE_APART_MS;
    setShown((s) => ({ rows: Math.min(s.rows, total), slice: TAKE_APART_SLICE, leaving: true }));
  });
  useLayoutEffect(() => {
    if (sliceStart.current !== null) {
      // The slice just drawn is laid out here rather than in the coming frame, so that this task holds its
      // whole cost (which the next slice's size follows) and the frame has only the drawing left to do.
      void document.body.offsetHeight;
      lastCost.current = performance.now() - sliceStart.current;
      sliceStart.current = null;
    }
    if (shown.leaving) {
      if (count === 0) {
        taken();
        return;
      }
      // Nothing in view changes, so the next slice needs no frame drawn first: only a task of its own.
      const timeout = setTimeout(() => {
        sliceStart.current = performance.now();
        setShown((s) => {
          const slice = nextSlice(s.slice, lastCost.current, TAKE_APART_MS);
          return { rows: Math.max(0, Math.min(s.rows, total) - slice), slice, leaving: true };
        });
      });
      return () => clearTimeout(timeout);
    }
    const box = holder.current;
    if (shown.rows >= total) {
      if (box) box.style.minHeight = '';
      return;
    }
    if (box && reserved.current === null && total > 0) {
      const drawn = (box.lastElementChild?.getBoundingClientRect().bottom ?? 0) - box.getBoundingClientRect().top;
      if (drawn > 0) reserved.current = Math.ceil((drawn / Math.min(shown.rows, total)) * total);
    }
    if (box && reserved.current !== null) box.style.minHeight = `${reserved.current}px`;
    return afterNextFrame(() => {
      sliceStart.current = performance.now();
      setShown((s) => {
        const slice = nextSlice(s.slice, lastCost.current);
        return { rows: grow(s.rows, slice, total), slice, leaving: false };
      });
    });
  }, [shown, count, total, holder, taken]);
  return count;
}

// Runs `next` in a task of its own once a frame has been drawn, with input handled in between; answers
// what cancels it.
function afterNextFrame(next: () => void): () => void {
  let timeout: ReturnType<typeof setTimeout> | undefined;
  const frame = requestAnimationFrame(() => {
    timeout = setTimeout(next);
  });
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timeout);
  };
}

// Leaving a page. WebKit takes down a row's boxes when the row leaves the page, all in the task that removes
// it: leaving a page of 5,000 rows stopped the page for 150 to 300 ms. So the page shown keeps its place
// until its lists of TAKE_APART_FROM rows or more have taken their rows out from the end, a slice per task
// (TAKE_APART_SLICE at first, then sized to take about TAKE_APART_MS), and the next page shows after that.
// Shorter lists go with their page at once.
export const TAKE_APART_FROM = 500;
export const TAKE_APART_SLICE = 500;
export const TAKE_APART_MS = 50;

interface ShownList {
  rows(): number;
  takeApart(): Promise<void>;
}

const shownLists = new Set<ShownList>();
let takingApart: Promise<void> | null = null;

const longLists = () => [...shownLists].filter((list) => list.rows() >= TAKE_APART_FROM);

// Whether the page shown must take lists apart before the next one shows.
export function hasListsToTakeApart(): boolean {
  return longLists().length > 0;
}

// Takes apart every long list shown; settles once all of their rows are out (or their pages gone). Asked
// again meanwhile, it answers the same promise.
export function takeListsApart(): Promise<void> {
  takingApart ??= Promise.all(longLists().map((list) => list.takeApart())).then(() => {
    takingApart = null;
  });
  return takingApart;
}

// Lists a list of `count` rows as shown while it is mounted. `start` begins taking it apart; the answer is
// to be called once its rows are out, which settles the list's part of takeListsApart (as unmounting does).
function useTakenApartOnLeaving(count: number, start: () => void): () => void {
  const rows = useRef(count);
  rows.current = count;
  const begin = useRef(start);
  begin.current = start;
  const done = useRef<(() => void) | null>(null);
  useLayoutEffect(() => {
    const list: ShownList = {
      rows: () => rows.current,
      takeApart: () =>
        new Promise<void>((resolve) => {
          done.current = resolve;
          begin.current();
        }),
    };
    shownLists.add(list);
    return () => {
      shownLists.delete(list);
      done.current?.();
    };
  }, []);
  return useCallback(() => {
    done.current?.();
    done.current = null;
  }, []);
}

// Whether two records hold the same values, field by field: a list read again brings new objects for
// records that did not change, and their rows need not be drawn again.
export function sameFields(a: object, b: object): boolean {
  if (a === b) return true;
  const x = a as Record<string, unknown>;
  const y = b as Record<string, unknown>;
  const keys = Object.keys(x);
  return keys.length === Object.keys(y).length && keys.every((k) => Object.hasOwn(y, k) && Object.is(x[k], y[k]));
}
