import { describe, expect, test } from 'vitest';

import styleCss from '../style.css?raw';
import buttonCss from './Button.css?raw';

// The declarations of each rule of a style sheet (no nesting, no at-rules around the rules read here).
function rules(css: string): Map<string, Map<string, string>> {
  const found = new Map<string, Map<string, string>>();
  const text = css.replace(/\/\*[\s\S]*?\*\//g, '');
  for (const [, selector, body] of text.matchAll(/([^{}]+)\{([^{}]*)\}/g)) {
    const declarations = new Map<string, string>();
    for (const part of body.split(';')) {
      const colon = part.indexOf(':');
      if (colon > 0) declarations.set(part.slice(0, colon).trim(), part.slice(colon + 1).trim());
    }
    found.set(selector.trim(), declarations);
  }
  return found;
}

const theme = rules(styleCss);
const THEMES = {
  dark: new Map(theme.get(':root')),
  light: new Map([...(theme.get(':root') ?? []), ...(theme.get(":root[data-theme='light']") ?? [])]),
};
const buttons = rules(buttonCss);

// A colour of a theme: `var(--name)` read through the theme's properties, then #rgb or #rrggbb.
function colour(value: string, properties: Map<string, string>): [number, number, number] {
  const name = /^var\((--[\w-]+)\)$/.exec(value)?.[1];
  if (name !== undefined) return colour(properties.get(name) ?? `missing ${name}`, properties);
  const hex = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(value)?.[1];
  if (hex === undefined) throw new Error(`not an opaque colour: ${value}`);
  const full = hex.length === 3 ? [...hex].map((c) => c + c).join('') : hex;
  return [0, 2, 4].map((i) => parseInt(full.slice(i, i + 2), 16)) as [number, number, number];
}

// WCAG 2 relative luminance and contrast ratio.
function luminance([r, g, b]: [number, number, number]): number {
  const linear = (c: number) => (c / 255 <= 0.04045 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

function contrast(a: [number, number, number], b: [number, number, number]): number {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

function hex([r, g, b]: [number, number, number]): string {
  return '#' + [r, g, b].map((c) => c.toString(16).padStart(2, '0')).join('');
}

describe('filled buttons', () => {
  // The fills are the themes' own colours (strong brand, accent, danger); only the text colour is chosen.
  test.each([
    { variant: 'main', theme: 'dark', fill: '#0f3d38' },
    { variant: 'accent', theme: 'dark', fill: '#1aae7a' },
    { variant: 'danger', theme: 'dark', fill: '#f07167' },
    { variant: 'main', theme: 'light', fill: '#0b3d3a' },
    { variant: 'accent', theme: 'light', fill: '#1aae7a' },
    { variant: 'danger', theme: 'light', fill: '#b42318' },
  ] as const)('$variant in the $theme theme: fill $fill, text at 4.5:1 or more', ({ variant, theme, fill }) => {
    const rule = buttons.get(`.btn-${variant}`);
    const properties = THEMES[theme];
    expect(rule).toBeDefined();
    const background = colour(rule?.get('background') ?? '', properties);
    const text = colour(rule?.get('color') ?? '', properties);
    expect(hex(background)).toBe(fill);
    expect(contrast(background, text), `${hex(text)} on ${fill}`).toBeGreaterThanOrEqual(4.5);
  });

  test('the contrast formula gives the known ratios', () => {
    expect(contrast([255, 255, 255], [0, 0, 0])).toBeCloseTo(21, 5);
    expect(contrast([255, 255, 255], [255, 255, 255])).toBe(1);
    expect(contrast(colour('#1aae7a', new Map()), colour('#fff', new Map()))).toBeCloseTo(2.85, 2);
  });
});
