// Starts quorvane_test_host (the application's core in a fresh data folder, serving the built UI) and talks
// to its bridge and its test controls. See tests/host/host_routes.hpp for the protocol.

import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const START_DEADLINE_MS = 20_000;
const STOP_DEADLINE_MS = 10_000;
// The host runs in the source tree, where the app finds the Stream Deck plugin it installs
// (resources/streamdeck) as it does in a development checkout.
const SOURCE_TREE = fileURLToPath(new URL('../../../', import.meta.url));

export class Host {
  constructor(child, port, token, overlayPort) {
    this.child = child;
    this.port = port;
    this.token = token;
    this.origin = `http://127.0.0.1:${port}`;
    // The application's own overlay server (no token: it is the page OBS loads).
    this.overlayPort = overlayPort;
    this.overlayOrigin = `http://127.0.0.1:${overlayPort}`;
  }

  url(path = '/') {
    return this.origin + path;
  }

  async #request(method, path, body) {
    const res = await fetch(this.url(path), {
      method,
      headers: { 'X-Quorvane-Test-Token': this.token, 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body),
    });
    const text = await res.text();
    if (!res.ok) throw new Error(`${method} ${path} answered ${res.status}: ${text}`);
    return JSON.parse(text);
  }

  // A command as the page sends it: {ok: true, value} or {ok: false, error}.
  invoke(name, args = {}) {
    return this.#request('POST', `/__bridge/invoke/${encodeURIComponent(name)}`, args);
  }

  // The command's value; throws with its error text.
  async call(name, args = {}) {
    const reply = await this.invoke(name, args);
    if (!reply.ok) throw new Error(`${name} failed: ${reply.error}`);
    return reply.value;
  }

  async settings() {
    return this.call('get_settings');
  }

  // Merges `changes` into the stored settings.
  async saveSettings(changes) {
    const settings = { ...(await this.settings()), ...changes };
    await this.call('save_settings', { settings });
  }

  // Every "shell:…" call the page made, in order: [{name, args}].
  async shellCalls(name) {
    const { calls } = await this.#request('GET', '/__test/shell-calls');
    return name ? calls.filter((c) => c.name === name) : calls;
  }

  // The calls of the shell service `name` once the page has made at least `count` of them: a click only asks
  // for a call, which the page makes on its own time.
  async shellCallsAtLeast(name, count = 1) {
    for (let i = 0; i < 200; i++) {
      const calls = await this.shellCalls(name);
      if (calls.length >= count) return calls;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    throw new Error(`${name} was not called ${count} times`);
  }

  answerShell(...answers) {
    return this.#request('POST', '/__test/shell-answers', answers);
  }

  scriptManifest(status, body, { once = false } = {}) {
    return this.#request('POST', '/__test/manifest', { status, body, once });
  }

  async manifestRequests() {
    return (await this.#request('GET', '/__test/manifest/requests')).requests;
  }

  // endpoint: device, token, validate, users or gql.
  scriptTwitch(endpoint, status, body, { once = false } = {}) {
    return this.#request('POST', `/__test/twitch/${endpoint}`, { status, body, once });
  }

  acceptToken(token, account) {
    return this.#request('POST', '/__test/twitch/accept-token', { token, ...account });
  }

  // The fake Twitch IRC server the bot connects to: send it a line, end the connection, read what the bot
  // sent ({connections, lines}).
  ircSend(line) {
    return this.#request('POST', '/__test/irc/send', { line });
  }

  ircClose(mode = 'notify') {
    return this.#request('POST', '/__test/irc/close', { mode });
  }

  ircLines() {
    return this.#request('GET', '/__test/irc/lines');
  }

  async twitchRequests(path) {
    const { requests } = await this.#request('GET', '/__test/twitch/requests');
    return path ? requests.filter((r) => r.path === path) : requests;
  }

  // A raw text on the overlay feed; resolves with how many overlay pages it reached.
  async pushOverlay(text) {
    return (await this.#request('POST', '/__test/overlay/push', { text })).pages;
  }

  // Emits `event` to the pages as the native side does.
  emit(event, payload = null) {
    return this.#request('POST', '/__test/emit', { event, payload });
  }

  // An activity entry made and emitted by the application's activity log.
  logActivity(entry) {
    return this.#request('POST', '/__test/activity', entry);
  }

  // Ends the host by closing its standard input; SIGKILL when it does not end in time.
  async stop() {
    if (this.child.exitCode !== null || this.child.signalCode !== null) return;
    const ended = new Promise((resolve) => this.child.once('exit', resolve));
    this.child.stdin.end();
    const timer = setTimeout(() => this.child.kill('SIGKILL'), STOP_DEADLINE_MS);
    await ended;
    clearTimeout(timer);
  }
}

// overlayPort: the port for the application's overlay server (a restarted host keeps its pages' address);
// a free one when not given.
export async function startHost({ overlayPort } = {}) {
  const binary = process.env.QUORVANE_TEST_HOST;
  if (!binary) throw new Error('QUORVANE_TEST_HOST must name the built quorvane_test_host');
  const env = { ...process.env };
  if (overlayPort) env.QUORVANE_TEST_OVERLAY_PORT = String(overlayPort);
  else delete env.QUORVANE_TEST_OVERLAY_PORT;
  const child = spawn(binary, [], { cwd: SOURCE_TREE, stdio: ['pipe', 'pipe', 'inherit'], env });
  const lines = createInterface({ input: child.stdout });
  const ready = await new Promise((resolve, reject) => {
    const late = () => reject(new Error('the test host did not get ready in time'));
    const timer = setTimeout(late, START_DEADLINE_MS);
    child.once('error', reject);
    child.once('exit', (code, signal) => reject(new Error(`the test host ended early (${code ?? signal})`)));
    lines.once('line', (line) => {
      clearTimeout(timer);
      resolve(line);
    });
  }).catch((error) => {
    child.kill('SIGKILL');
    throw error;
  });
  const [word, port, token, overlay] = ready.split(' ');
  if (word !== 'READY' || !port || !token || !overlay)
    throw new Error(`unexpected first line from the test host: ${ready}`);
  return new Host(child, Number(port), token, Number(overlay));
}
