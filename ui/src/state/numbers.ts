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
