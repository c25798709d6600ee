import { describe, expect, test, vi } from 'vitest';

import { CHANNEL, eventHub, LONG_REPLY, windowTransport } from './bridge';

// A window stand-in: postMessage delivers asynchronously to the listeners, like a browser does, with `source`
// telling which window sent it.
class FakeWindow extends EventTarget {
  sent: unknown[] = [];
  postMessage(data: unknown) {
    this.sent.push(structuredClone(data));
    this.deliver(data, this);
  }
  deliver(data: unknown, source: unknown) {
    queueMicrotask(() => {
      const e = new MessageEvent('message', { data: structuredClone(data) });
      Object.defineProperty(e, 'source', { value: source });
      this.dispatchEvent(e);
    });
  }
}

// Plays the shell's side: answers each invoke with the given reply ({ok: true, json} or {ok: false, value}).
function answerInvokes(win: FakeWindow, answer: (name: string, args: unknown) => Record<string, unknown>) {
  win.addEventListener('message', (e) => {
    const m = (e as MessageEvent).data;
    if (m?.channel !== CHANNEL || m.kind !== 'invoke') return;
    win.deliver({ channel: CHANNEL, kind: 'reply', id: m.id, ...answer(m.name, m.args) }, win);
  });
}

const tick = () => new Promise((r) => setTimeout(r, 0));

describe('windowTransport', () => {
  // The value comes as the JSON text the native side gave and is parsed by the page: a long list crosses
  // from the shell's script as text rather than as a structured copy of the object.
  test('invoke resolves with the value parsed from its text and rejects with the error text unchanged', async () => {
    const win = new FakeWindow();
    answerInvokes(win, (name, args) => {
      if (name === 'echo') return { ok: true, json: JSON.stringify(args) };
      if (name === 'torn') return { ok: true, json: '[{"id": "a"' };
      return { ok: false, value: 'Bot is not connected.\n“x”' };
    });
    const t = windowTransport(win as unknown as Window);

    await expect(t.invoke('echo', { a: [1, null, 'b'] })).resolves.toEqual({ a: [1, null, 'b'] });
    await expect(t.invoke('nope', {})).rejects.toBe('Bot is not connected.\n“x”');
    // A value that does not read rejects rather than leaving the call waiting.
    await expect(t.invoke('torn', {})).rejects.toMatch(/JSON/);
  });

  // A long list is read and handed over in tasks after the one it came in, so that taking it, reading it
  // and drawing it do not add up to one long task; what came after it still reaches the page after it.
  test('a long reply settles in later tasks, and what came after it waits for it', async () => {
    const win = new FakeWindow();
    const t = windowTransport(win as unknown as Window);
    const seen: string[] = [];
    t.subscribe((b) => seen.push(`batch ${b}`));
    const long = t.invoke('list_commands', {}).then((v) => seen.push(`list ${(v as string[]).length}`));
    const short = t.invoke('get_status', {}).then((v) => seen.push(`status ${v}`));
    const failed = t.invoke('save', {}).catch((e) => seen.push(`save ${e}`));
    const [a, b, c] = (win.sent as { id: number }[]).map((m) => m.id);
    const list = Array.from({ length: LONG_REPLY / 4 }, (_, i) => `c${i}`);
    const reply = (id: number, rest: object) => ({ channel: CHANNEL, kind: 'reply', id, ...rest });

    win.deliver(reply(a, { ok: true, json: JSON.stringify(list) }), win);
    win.deliver(reply(b, { ok: true, json: '"online"' }), win);
    win.deliver({ channel: CHANNEL, kind: 'events', batch: '[]' }, win);
    win.deliver(reply(c, { ok: false, value: 'refused' }), win);
    // Every message has been taken, and the long value is not handed over yet.
    await Promise.resolve();
    await Promise.resolve();
    expect(seen).toEqual([]);

    await Promise.all([long, short, failed]);
    await tick();
    expect(seen).toEqual([`list ${list.length}`, 'status online', 'batch []', 'save refused']);
  });

  test('replies and batches from another window are ignored', async () => {
    const win = new FakeWindow();
    const frame = {};
    const t = windowTransport(win as unknown as Window);
    const batches: string[] = [];
    t.subscribe((b) => batches.push(b));

    const call = t.invoke('get_status', {});
    const id = (win.sent[0] as { id: number }).id;
    win.deliver({ channel: CHANNEL, kind: 'reply', id, ok: true, json: '"forged"' }, frame);
    win.deliver({ channel: CHANNEL, kind: 'events', batch: '[["status-changed","1"]]' }, frame);
    win.deliver({ channel: CHANNEL, kind: 'reply', id, ok: true, json: '"real"' }, win);
    win.deliver({ channel: CHANNEL, kind: 'events', batch: '[["status-changed","2"]]' }, win);
    win.deliver({ channel: CHANNEL, kind: 'events', batch: { not: 'text' } }, win);

    await expect(call).resolves.toBe('real');
    await tick();
    expect(batches).toEqual(['[["status-changed","2"]]']);
  });

  test('arguments that cannot be sent reject without reaching the shell', async () => {
    const win = new FakeWindow();
    const t = windowTransport(win as unknown as Window);
    await expect(t.invoke('save_settings', { f: () => 1 })).rejects.toMatch(/could not be cloned/i);
    expect(win.sent).toEqual([]);
  });
});

describe('eventHub', () => {
  test('a batch reaches each listener in order until it unlistens', () => {
    const hub = eventHub();
    const a: unknown[] = [];
    const b: unknown[] = [];
    const stopA = hub.listen('activity-log', (p) => a.push(p));
    hub.listen('activity-log', (p) => b.push(p));
    hub.listen('other', () => a.push('wrong'));

    const batch = (...pairs: [string, unknown][]) => JSON.stringify(pairs.map(([e, p]) => [e, JSON.stringify(p)]));
    hub.deliverBatch(batch(['activity-log', { id: 1 }], ['chat-message', {}], ['activity-log', { id: 2 }]));
    stopA();
    hub.deliverBatch(batch(['activity-log', { id: 3 }]));

    expect(a).toEqual([{ id: 1 }, { id: 2 }]);
    expect(b).toEqual([{ id: 1 }, { id: 2 }, { id: 3 }]);
  });

  test.each([
    ['not JSON', '[["x","1"]', []],
    ['not an array', '{"x":"1"}', []],
    ['a payload that is not JSON', '[["x","{oops"],["x","2"]]', [2]],
    ['a payload that is not text', '[["x",3],["x","4"]]', [4]],
    ['pairs without a name', '[[1,"5"],["x"],"x",["x","6"]]', [6]],
    ['script-like text stays text', JSON.stringify([['x', JSON.stringify('</script><b>${x}')]]), ['</script><b>${x}']],
  ])('%s: only what reads arrives', (_, batch, want) => {
    const hub = eventHub();
    const got: unknown[] = [];
    hub.listen('x', (p) => got.push(p));
    hub.deliverBatch(batch);
    expect(got).toEqual(want);
  });

  test('a listener that throws leaves the batch to the others and is still reported', () => {
    const thrown: unknown[] = [];
    const timers = vi.spyOn(globalThis, 'setTimeout').mockImplementation(((fn: () => void) => {
      try {
        fn();
      } catch (err) {
        thrown.push(err);
      }
      return 0;
    }) as unknown as typeof setTimeout);
    try {
      const hub = eventHub();
      const got: unknown[] = [];
      hub.listen('x', () => {
        throw new Error('boom');
      });
      hub.listen('x', (p) => got.push(p));
      hub.deliverBatch('[["x","1"],["x","2"]]');
      expect(got).toEqual([1, 2]);
      expect(thrown.map((e) => (e as Error).message)).toEqual(['boom', 'boom']);
    } finally {
      timers.mockRestore();
    }
  });
});
