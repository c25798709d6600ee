import { expect, test } from 'vitest';

import { styleRules as rules } from '../testing/styleRules';
import switchCss from './Switch.css?raw';
import switchTsx from './Switch.tsx?raw';

// A record page holds a switch in each of thousands of rows. A switch with a layer of its own (a positioned
// box, a transform, a filter) made WebKit walk every one of them again at each change of the page: a row
// added or a switch flipped cost 15 to 20 ms more on a page of 5,000.
test('a switch on or off has no layer of its own, and no part that could have one', () => {
  const layered = ['position', 'transform', 'translate', 'filter', 'will-change', 'opacity', 'z-index', 'contain'];
  const found = rules(switchCss)
    .filter(([selector]) => !selector.includes(':disabled'))
    .flatMap(([selector, declarations]) =>
      layered.filter((p) => declarations.has(p)).map((p) => `${selector} { ${p}: ${declarations.get(p)} }`),
    );
  expect(found).toEqual([]);
  // The knob is drawn as the switch's background: the button has nothing inside.
  expect(switchTsx).toContain('<button');
  expect(switchTsx).not.toContain('</button>');
});
