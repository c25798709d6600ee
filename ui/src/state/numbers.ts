// Number fields: what is typed becomes a number; an empty or non-numeric entry becomes the field's fallback.

// Any finite number; "", blanks, "abc", "Infinity" give the fallback.
export function numberOr(text: string, fallback: number): number {
  if (text.trim() === '') return fallback;
  const n = Number(text);
  return Number.isFinite(n) ? n : fallback;
}

// A whole number (a fraction is cut toward zero). The native side reads integers only when written without
// fraction or exponent, so numbers beyond the exactly representable range (which JSON would write with an
// exponent) give the fallback too.
export function integerOr(text: string, fallback: number): number {
  const n = numberOr(text, Number.NaN);
  if (Number.isNaN(n) || Math.abs(n) > Number.MAX_SAFE_INTEGER) return fallback;
  return Math.trunc(n) || 0; // no -0
}

export function clamp(n: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, n));
}

export interface WholeNumberRule {
  fallback: number; // for an empty or non-numeric entry
  min: number; // anything below becomes this
}

// The whole-number fields of the record editors (cooldowns, intervals, counts). The native side takes only
// integers written without fraction or exponent, so what is typed is brought to one: a fraction is rounded,
// anything below the field's minimum becomes the minimum, and anything beyond 2^53 - 1 (which JSON would
// write with an exponent, or not exactly) becomes 2^53 - 1.
export function wholeNumber(text: string, { fallback, min }: WholeNumberRule): number {
  const n = numberOr(text, Number.NaN);
  if (Number.isNaN(n)) return fallback;
  return clamp(Math.round(n), min, Number.MAX_SAFE_INTEGER) || 0; // no -0
}
