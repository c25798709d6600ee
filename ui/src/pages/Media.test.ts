import { expect, test } from 'vitest';

import mediaCss from './Media.css?raw';
import mediaTsx from './Media.tsx?raw';

// A list of thousands of clips: WebKit laid out every item of the list that was a flex box (or a grid,
// a table, a float) again whenever items were added to it, a quarter of a second for ten more clips on a
// list of 5,000. The item is a plain block; its row's flex box sits inside it.
test("the media list's items are plain blocks", () => {
  const item = /role="listitem"[^>]*\bclass="([\w-]+)"/.exec(mediaTsx)?.[1];
  expect(item).toBeDefined();
  const text = mediaCss.replace(/\/\*[\s\S]*?\*\//g, '');
  const declarations = [...text.matchAll(/([^{}]+)\{([^{}]*)\}/g)]
    .filter(([, selector]) => selector.split(',').some((s) => s.trim().startsWith(`.${item}`)))
    .flatMap(([, , body]) => body.split(';').map((d) => d.trim().replace(/\s+/g, ' ')));
  expect(declarations.filter((d) => /^(display: (?!block)|float:)/.test(d))).toEqual([]);
});
