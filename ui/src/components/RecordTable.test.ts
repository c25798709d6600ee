import { describe, expect, test } from 'vitest';

import mediaCss from '../pages/Media.css?raw';
import { styleRules as rules } from '../testing/styleRules';
import { columnWidth, FIT, type Column } from './RecordTable';
import tableCss from './RecordTable.css?raw';

// Each row of a record table is laid out alone: a column sized by what its cells hold (auto, min-content,
// max-content, fit-content, a percentage of the row) would give every row other widths, and a table made
// WebKit lay out every row again at each slice of a long list.
describe("a column's width depends on nothing a cell holds", () => {
  const contentSized = /\b(auto|min-content|max-content|fit-content)\b|%/;
  // What the last rule naming `selector` (alone or in a list) declares for `property`.
  const declared = (selector: string, property: string) =>
    rules(tableCss)
      .filter(([list, d]) => list.split(',').some((s) => s.trim() === selector) && d.has(property))
      .at(-1)?.[1]
      .get(property);

  test.each<[string, Pick<Column<unknown>, 'width' | 'fit'>, string]>([
    // column, its width and fit, the width of its content
    ['a switch', { width: 'narrow', fit: '42px' }, '42px'],
    ['a count', { width: 'narrow' }, FIT.narrow],
    ['short stored words', { width: 'short', fit: '6.5em' }, '6.5em'],
    ['short stored words, the usual fit', { width: 'short' }, FIT.short],
  ])('%s is its fit wide', (_, column, fit) => {
    expect(columnWidth(column)).toBe(`calc(${fit} + 24px)`);
    expect(declared(`.record-cells > .col-${column.width}`, 'flex')).toBe('none');
  });

  // A text column shares what is left, from a basis of nothing, and never gets below 7em besides its padding.
  test.each<[string, Pick<Column<unknown>, 'width'>]>([
    ['a text column', {}],
    ['a wide text column', { width: 'wide' }],
  ])('%s takes its share of what is left', (_, column) => {
    expect(columnWidth(column)).toBeNull();
    expect(declared('.record-cells > *', 'flex')).toBe('1 1 0');
    expect(declared('.record-cells > *', 'min-width')).toBe('calc(7em + 24px)');
    if (column.width === 'wide') expect(declared('.record-cells > .col-wide', 'flex-grow')).toBe('2');
  });

  // The actions' cell alone is as wide as what it holds: the same buttons in every row.
  test('no other cell is sized by its content', () => {
    const sized = rules(tableCss)
      .filter(([selector]) => selector.includes('.record-cells >') && !selector.includes('col-actions'))
      .flatMap(([selector, d]) =>
        ['width', 'min-width', 'flex', 'flex-basis']
          .filter((p) => contentSized.test(d.get(p) ?? ''))
          .map((p) => `${selector} { ${p}: ${d.get(p)} }`),
      );
    expect(sized).toEqual([]);
  });
});

describe('rows are added without laying out or restyling the rows before them', () => {
  const table = rules(tableCss);

  // WebKit lays out every grid or flex child of a block again when children are added to the block: a row
  // and the block of rows around it stay plain blocks, and the flex box is inside the row.
  test('a row and its block are plain blocks; the cells are a flex box inside the row', () => {
    const blocks = table.filter(([selector]) =>
      selector.split(',').some((s) => /\.(record-row|row-group|record-body)(?![\w-])(?!.*\s)/.test(s.trim())),
    );
    expect(blocks.length).toBeGreaterThan(0);
    const changed = blocks.flatMap(([selector, d]) =>
      ['display', 'float', 'position', 'contain', 'content-visibility']
        .filter((p) => d.has(p) && !(p === 'display' && d.get(p) === 'block'))
        .map((p) => `${selector} { ${p}: ${d.get(p)} }`),
    );
    expect(changed).toEqual([]);
    const cells = new Map(table).get('.record-cells');
    expect(cells?.get('display')).toBe('flex');
  });

  // A rule for the last row would restyle the row that was last before each slice (and all of its block).
  test.each([
    ['RecordTable.css', tableCss],
    ['Media.css', mediaCss],
  ])('no rule of %s picks a row by being last', (_, css) => {
    const fromTheEnd = /:(last-child|nth-last-child|last-of-type|nth-last-of-type|only-child)/;
    expect(rules(css).map(([selector]) => selector).filter((s) => fromTheEnd.test(s))).toEqual([]);
  });
});
