// Debian's Chromium, headless and kept off the network, and a page on the test host with the transport shim.

import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

import { startHost } from './host.mjs';

const CHROMIUM = '/usr/lib/chromium/chromium';
const SHIM = fileURLToPath(new URL('./transport-shim.js', import.meta.url));
export const WINDOW = { width: 1180, height: 760 };

// Playwright gives each launch a fresh user-data-dir of its own.
export function launchBrowser() {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
      '--disable-quic',
    ],
  });
}

// A fresh browser context (its own storage) whose requests carry the host's token and never leave the host:
// anything else (the web fonts of index.html) is refused, and the page falls back to the system fonts.
export async function openPage(browser, host, { viewport = WINDOW } = {}) {
  const context = await browser.newContext({ viewport });
  context.setDefaultTimeout(15_000);
  await context.addCookies([
    { name: 'quorvane_test_token', value: host.token, url: host.url('/'), httpOnly: true, sameSite: 'Strict' },
  ]);
  // The application's own overlay server (where the host runs one) serves the media previews.
  const allowed = (url) => url.origin === host.origin || (host.overlayOrigin && url.origin === host.overlayOrigin);
  await context.route((url) => !allowed(url), (route) => route.abort());
  await context.addInitScript({ path: SHIM });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  return { context, page, errors };
}

// Runs `body` against a fresh host (a fresh data folder) and a fresh page. `prepare(host)` runs before the
// page is opened, to seed settings or script the fakes. Fails when the page threw an uncaught error.
export async function withApp(browser, body, { prepare, viewport } = {}) {
  const host = await startHost();
  let context;
  try {
    if (prepare) await prepare(host);
    const opened = await openPage(browser, host, { viewport });
    context = opened.context;
    await body({ host, page: opened.page, context });
    if (opened.errors.length) throw new Error(`the page threw: ${opened.errors.join('; ')}`);
  } finally {
    await context?.close();
    await host.stop();
  }
}

export function screenshotPath(name) {
  const dir = process.env.QUORVANE_E2E_OUT ?? join(tmpdir(), 'quorvane-e2e');
  mkdirSync(dir, { recursive: true });
  return join(dir, `${name}.png`);
}

// Resolves with {args, reply} of the page's next call of the command `name` once its reply has arrived;
// start waiting before the action that makes the call.
export async function nextInvoke(page, name) {
  const path = `/__bridge/invoke/${encodeURIComponent(name)}`;
  const response = await page.waitForResponse((r) => new URL(r.url()).pathname === path);
  return { args: response.request().postDataJSON(), reply: await response.json() };
}

// Lets the page handle what has arrived (replies, events) and draw once more.
export function settle(page) {
  return page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
}

// The page's next call of the command `name` is answered with the error text `error` instead of reaching the
// host (a native failure that the real core cannot be made to give).
export function failNext(page, name, error) {
  return page.route(
    (url) => url.pathname === `/__bridge/invoke/${encodeURIComponent(name)}`,
    (route) => route.fulfill({ json: { ok: false, error } }),
    { times: 1 },
  );
}

// Like failNext, but the failure is held back until the returned function is called, so the page can be
// seen while the call is under way.
export async function failNextLater(page, name, error) {
  let release;
  const gate = new Promise((resolve) => (release = resolve));
  await page.route(
    (url) => url.pathname === `/__bridge/invoke/${encodeURIComponent(name)}`,
    async (route) => {
      await gate;
      await route.fulfill({ json: { ok: false, error } });
    },
    { times: 1 },
  );
  return release;
}

// The page's calls of the command `name` are answered with `value` instead of reaching the host (for
// commands this build of the core does not have yet).
export function answer(page, name, value) {
  return page.route(
    (url) => url.pathname === `/__bridge/invoke/${encodeURIComponent(name)}`,
    (route) => route.fulfill({ json: { ok: true, value } }),
  );
}
