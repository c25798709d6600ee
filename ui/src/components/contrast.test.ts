import { describe, expect, test } from 'vitest';

import pagesCss from '../pages/pages.css?raw';
import styleCss from '../style.css?raw';
import { styleRules } from '../testing/styleRules';
import buttonCss from './Button.css?raw';
import tableCss from './RecordTable.css?raw';

// The declarations of each rule of a style sheet, by selector.
const rules = (css: string) => new Map(styleRules(css));

const styles = rules(styleCss);
const THEMES = {
  dark: new Map(styles.get(':root')),
  light: new Map([...(styles.get(':root') ?? []), ...(styles.get(":root[data-theme='light']") ?? [])]),
};
const buttons = rules(buttonCss);
const pages = rules(pagesCss);
const table = rules(tableCss);

type Rgb = [number, number, number];

// A colour of a theme with its opacity: `var(--name)` read through the theme's properties, then #rgb,
// #rrggbb or rgba(r, g, b, a).
function translucent(value: string, properties: Map<string, string>): [Rgb, number] {
  const name = /^var\((--[\w-]+)\)$/.exec(value)?.[1];
  if (name !== undefined) return translucent(properties.get(name) ?? `missing ${name}`, properties);
  const rgba = /^rgba\((\d+),\s*(\d+),\s*(\d+),\s*([\d.]+)\)$/.exec(value);
  if (rgba) return [[Number(rgba[1]), Number(rgba[2]), Number(rgba[3])], Number(rgba[4])];
  const hex = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(value)?.[1];
  if (hex === undefined) throw new Error(`not a colour: ${value}`);
  const full = hex.length === 3 ? [...hex].map((c) => c + c).join('') : hex;
  return [[0, 2, 4].map((i) => parseInt(full.slice(i, i + 2), 16)) as Rgb, 1];
}

function colour(value: string, properties: Map<string, string>): Rgb {
  const [rgb, alpha] = translucent(value, properties);
  if (alpha !== 1) throw new Error(`not an opaque colour: ${value}`);
  return rgb;
}

// What the eye sees of colours laid over each other, the first at the bottom (sRGB blending, as browsers do).
function layered(bottom: Rgb, ...layers: [Rgb, number][]): Rgb {
  return layers.reduce<Rgb>(
    (below, [rgb, alpha]) => below.map((c, i) => rgb[i] * alpha + c * (1 - alpha)) as Rgb,
    bottom,
  );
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

function hex([r, g, b]: Rgb): string {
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

describe('badges', () => {
  // A badge is the lines' tint over a panel, which lies on the page's two-stop gradient; in a table row under
  // the pointer the row's own tint lies between. Its text is read at both ends of the gradient.
  const pageEnds = (properties: Map<string, string>) =>
    [...(styles.get('body')?.get('background') ?? '').matchAll(/var\(--[\w-]+\)/g)].map(([v]) => colour(v, properties));
  const declared = (rule: Map<string, string> | undefined, property: string) => {
    const value = rule?.get(property);
    if (value === undefined) throw new Error(`no ${property}`);
    return value;
  };

  test.each([
    { badge: 'On', text: '.badge', theme: 'dark', row: 'at rest' },
    { badge: 'On', text: '.badge', theme: 'dark', row: 'under the pointer' },
    { badge: 'Off', text: '.badge-off', theme: 'dark', row: 'at rest' },
    { badge: 'Off', text: '.badge-off', theme: 'dark', row: 'under the pointer' },
    { badge: 'On', text: '.badge', theme: 'light', row: 'at rest' },
    { badge: 'On', text: '.badge', theme: 'light', row: 'under the pointer' },
    { badge: 'Off', text: '.badge-off', theme: 'light', row: 'at rest' },
    { badge: 'Off', text: '.badge-off', theme: 'light', row: 'under the pointer' },
  ] as const)('$badge in the $theme theme, row $row: text at 4.5:1 or more', ({ text, theme, row }) => {
    const properties = THEMES[theme];
    const ends = pageEnds(properties);
    expect(ends).toHaveLength(2);
    const panel = translucent(declared(styles.get('.panel'), 'background'), properties);
    const hovered = translucent(declared(table.get('.record-row:hover'), 'background'), properties);
    const tint = translucent(declared(pages.get('.badge'), 'background'), properties);
    const ink = colour(declared(pages.get(text), 'color'), properties);
    for (const end of ends) {
      const background =
        row === 'at rest' ? layered(end, panel, tint) : layered(end, panel, hovered, tint);
      expect(contrast(ink, background), `${hex(ink)} on ${hex(background.map(Math.round) as Rgb)}`).toBeGreaterThanOrEqual(4.5);
    }
  });

  test('layering gives what lies on top, or the blend', () => {
    expect(layered([0, 0, 0], [[255, 255, 255], 1])).toEqual([255, 255, 255]);
    expect(layered([0, 0, 0], [[255, 255, 255], 0.5], [[0, 0, 0], 0.5])).toEqual([63.75, 63.75, 63.75]);
    expect(translucent('rgba(20, 34, 31, 0.1)', new Map())).toEqual([[20, 34, 31], 0.1]);
  });
});
