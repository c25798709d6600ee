// A style sheet's rules as the UI's tests read them: each rule's selector and its declarations, in the
// sheet's order. Plain rules only: the sheets read this way have no nesting and no at-rules around them.
export function styleRules(css: string): [string, Map<string, string>][] {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, '');
  return [...text.matchAll(/([^{}]+)\{([^{}]*)\}/g)].map(([, selector, body]) => {
    const declarations = new Map<string, string>();
    for (const part of body.split(';')) {
      const colon = part.indexOf(':');
      if (colon > 0) declarations.set(part.slice(0, colon).trim(), part.slice(colon + 1).trim());
    }
    return [selector.trim(), declarations];
  });
}
