// Layout checks run in a page by the layout tests, both in the desktop program's real window and in the
// browser: the functions on globalThis.layoutChecks.
globalThis.layoutChecks = {
  // Whether each cell of a record table's row lies under its column's heading (and there are as many cells
  // as headings).
  cellsUnderHeadings(row) {
    const cells = row.querySelectorAll('[role="cell"]');
    const headings = row.closest('[role="table"]').querySelectorAll('[role="columnheader"]');
    const apart = (a, b) => {
      const [x, y] = [a.getBoundingClientRect(), b.getBoundingClientRect()];
      return Math.max(Math.abs(x.left - y.left), Math.abs(x.right - y.right));
    };
    return cells.length === headings.length && [...cells].every((cell, i) => apart(cell, headings[i]) <= 0.5);
  },

  // Which of the short words `whole` are not shown among the elements matching `scope`, or are broken over
  // lines there.
  wordProblems(whole, scope) {
    const problems = [];
    for (const word of whole) {
      const shown = [...document.querySelectorAll(scope)].find((el) => el.textContent.trim() === word);
      if (!shown) {
        problems.push(`"${word}" is not shown`);
        continue;
      }
      const tops = [];
      const walker = document.createTreeWalker(shown, NodeFilter.SHOW_TEXT);
      for (let text; (text = walker.nextNode()); ) {
        const range = document.createRange();
        range.selectNodeContents(text);
        tops.push(...[...range.getClientRects()].map((r) => r.top));
      }
      if (Math.max(...tops) - Math.min(...tops) > 2) problems.push(`"${word}" is broken over lines`);
    }
    return problems;
  },
};
