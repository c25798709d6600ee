// Long lists on the record pages. The first rows are drawn with the page and the rest a slice at a time,
// one slice per frame, so that a page of thousands of records shows at once and answers input while the
// rest is added; every row still ends up in the page (its find, assistive technology). A row is drawn again
// only when its record changed.

import { type RefObject } from 'preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';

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

// The size of the next slice, after one of `slice` rows that took `ms` to add.
export function nextSlice(slice: number, ms: number): number {
  const fitting = Math.round((slice * TARGET_MS) / Math.max(ms, 1));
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
  const [shown, setShown] = useState({ rows: FIRST_ROWS, slice: FIRST_ROWS });
  const sliceStart = useRef<number | null>(null);
  const lastCost = useRef(TARGET_MS);
  const reserved = useRef<number | null>(null);
  useLayoutEffect(() => {
    if (sliceStart.current !== null) {
      // The slice just drawn is laid out here rather than in the coming frame, so that this task holds its
      // whole cost (which the next slice's size follows) and the frame has only the drawing left to do.
      void document.body.offsetHeight;
      lastCost.current = performance.now() - sliceStart.current;
      sliceStart.current = null;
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
    // The next slice comes after a frame has been drawn, with input handled in between.
    let timeout: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timeout = setTimeout(() => {
        sliceStart.current = performance.now();
        setShown((s) => {
          const slice = nextSlice(s.slice, lastCost.current);
          return { rows: grow(s.rows, slice, total), slice };
        });
      });
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timeout);
    };
  }, [shown, total, holder]);
  return Math.min(total, shown.rows);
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
