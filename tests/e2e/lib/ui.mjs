// Finding the UI's parts the way a person does: by role and visible text.

import assert from 'node:assert/strict';

// Waits until an element whose whole text is `text` is visible.
export function shows(page, text) {
  return page.getByText(text, { exact: true }).first().waitFor();
}

export function heading(page, name) {
  return page.getByRole('heading', { name, exact: true });
}

export function button(page, name) {
  return page.getByRole('button', { name, exact: true });
}

// A choice card: its accessible name holds its title and its description.
export function choice(page, title) {
  return page.getByRole('button', { name: title }).or(page.getByRole('radio', { name: title }));
}

export function field(page, label) {
  return page.getByLabel(label, { exact: true });
}

export function link(page, name) {
  return page.getByRole('link', { name, exact: true });
}

export async function assertFocused(locator) {
  assert.equal(await locator.evaluate((el) => el === document.activeElement), true, 'the field has the focus');
}

// The names of the commands the page sends, in order, from now on.
export function recordInvokes(page) {
  const names = [];
  const prefix = '/__bridge/invoke/';
  page.on('request', (r) => {
    const path = new URL(r.url()).pathname;
    if (path.startsWith(prefix)) names.push(decodeURIComponent(path.slice(prefix.length)));
  });
  return names;
}

// The table row with an element whose whole text is `text`.
export function row(page, text) {
  return page.getByRole('row').filter({ has: page.getByText(text, { exact: true }) });
}

export function dialog(page, title) {
  return page.getByRole('dialog', { name: title, exact: true });
}

export function toggle(page, name) {
  return page.getByRole('switch', { name, exact: true });
}
