import { describe, expect, test } from 'vitest';

import mediaCss from '../pages/Media.css?raw';
import { styleRules as rules } from '../testing/styleRules';
import { columnTrack, FIT, type Column } from './RecordTable';
import tableCss from './RecordTable.css?raw';

// Each row of a record table is laid out alone: a track sized by what the cells hold (auto, min-content,
// max-content, fit-content, a percentage of the row) would give every row other widths, and a table made
// WebKit lay out every row again at each slice of a long list.
describe("a column's track depends on nothing a cell holds", () => {
  const contentSized = /\b(auto|min-content|max-content|fit-content)\b|%/;
  test.each<[string, Pick<Column<unknown>, 'width' | 'fit'>, string | null]>([
    // column, its width and fit, the width of its content (null: a text column)
    ['a text column', {}, null],
    ['a wide text column', { width: 'wide' }, null],
    ['a switch', { width: 'narrow', fit: '42px' }, '42px'],
    ['a count', { width: 'narrow' }, FIT.narrow],
    ['short stored words', { width: 'short', fit: '6.5em' }, '6.5em'],
    ['short stored words, the usual fit', { width: 'short' }, FIT.short],
  ])('%s', (_, column, fit) => {
    const track = columnTrack(column);
    expect(track).not.toMatch(contentSized);
    // A text column shares what is left, never below 7em besides its padding; the others are their fit.
    if (fit === null) expect(track).toMatch(/^minmax\(calc\(7em \+ 24px\), \d+fr\)$/);
    else expect(track).toBe(`calc(${fit} + 24px)`);
  });
});

describe('rows are added without laying out or restyling the rows before them', () => {
  const table = rules(tableCss);

  // WebKit lays out every grid or flex child of a block again when children are added to the block: a row
  // and the block of rows around it stay plain blocks, and the grid is inside the row.
  test('a row and its block are plain blocks; the cells are the grid on the table tracks', () => {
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
    expect(cells?.get('display')).toBe('grid');
    expect(cells?.get('grid-template-columns')).toBe('var(--tracks)');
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
