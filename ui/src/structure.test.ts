import { describe, expect, test } from 'vitest';

// Every source file of the UI, as text.
const sources = import.meta.glob<string>(['./**/*.ts', './**/*.tsx', '!./**/*.test.ts'], {
  query: '?raw',
  import: 'default',
  eager: true,
});

const files = Object.entries(sources);

function importsOf(text: string): string[] {
  return [...text.matchAll(/from\s+'([^']+)'/g)].map((m) => m[1]);
}

describe('UI source rules', () => {
  test('the sources were found', () => {
    expect(files.length).toBeGreaterThan(20);
  });

  // Outside text (chat, names, notes, server replies) must reach the page as text only.
  test('no file writes markup from strings', () => {
    const markup = /dangerouslySetInnerHTML|\.innerHTML|\.outerHTML|insertAdjacentHTML|document\.write/;
    expect(files.filter(([, text]) => markup.test(text)).map(([path]) => path)).toEqual([]);
  });

  // The layers go one way: bridge and shell → api → state → components and pages → app.
  test('imports go one way', () => {
    const wrong: string[] = [];
    for (const [path, text] of files) {
      const inApi = path.startsWith('./api/');
      const inState = path.startsWith('./state/');
      const bottom = path === './bridge.ts' || path === './shell.ts';
      for (const imported of importsOf(text)) {
        const native = /(^|\/)(bridge|shell)$/.test(imported);
        if ((native && !inApi && !bottom) || ((inApi || inState) && /\/(components|pages|app)\//.test(imported)))
          wrong.push(`${path} → ${imported}`);
        if (inApi && /\/state\//.test(imported)) wrong.push(`${path} → ${imported}`);
      }
    }
    expect(wrong).toEqual([]);
  });
});
