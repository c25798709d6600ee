import { describe, expect, test } from 'vitest';

import { CHANNEL, windowTransport } from './bridge';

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

// Plays the shell's side: answers each invoke with the given reply.
function answerInvokes(win: FakeWindow, answer: (name: string, args: unknown) => { ok: boolean; value: unknown }) {
  win.addEventListener('message', (e) => {
    const m = (e as MessageEvent).data;
    if (m?.channel !== CHANNEL || m.kind !== 'invoke') return;
    win.deliver({ channel: CHANNEL, kind: 'reply', id: m.id, ...answer(m.name, m.args) }, win);
  });
}

const tick = () => new Promise((r) => setTimeout(r, 0));

describe('windowTransport', () => {
  test('invoke resolves with the value and rejects with the error text unchanged', async () => {
    const win = new FakeWindow();
    answerInvokes(win, (name, args) =>
      name === 'echo' ? { ok: true, value: args } : { ok: false, value: 'Bot is not connected.\n“x”' },
    );
    const t = windowTransport(win as unknown as Window);

    await expect(t.invoke('echo', { a: [1, null, 'b'] })).resolves.toEqual({ a: [1, null, 'b'] });
    await expect(t.invoke('nope', {})).rejects.toBe('Bot is not connected.\n“x”');
  });

  test('replies and events from another window are ignored', async () => {
    const win = new FakeWindow();
    const frame = {};
    const t = windowTransport(win as unknown as Window);
    const seen: unknown[] = [];
    t.listen('status-changed', (p) => seen.push(p));

    const call = t.invoke('get_status', {});
    const id = (win.sent[0] as { id: number }).id;
    win.deliver({ channel: CHANNEL, kind: 'reply', id, ok: true, value: 'forged' }, frame);
    win.deliver({ channel: CHANNEL, kind: 'event', event: 'status-changed', payload: 'forged' }, frame);
    win.deliver({ channel: CHANNEL, kind: 'reply', id, ok: true, value: 'real' }, win);

    await expect(call).resolves.toBe('real');
    expect(seen).toEqual([]);
  });

  test('listen delivers each payload until unlistened', async () => {
    const win = new FakeWindow();
    const t = windowTransport(win as unknown as Window);
    const a: unknown[] = [];
    const b: unknown[] = [];
    const stopA = t.listen('activity-log', (p) => a.push(p));
    t.listen('activity-log', (p) => b.push(p));
    t.listen('other', () => a.push('wrong'));

    win.deliver({ channel: CHANNEL, kind: 'event', event: 'activity-log', payload: { id: 1 } }, win);
    await tick();
    stopA();
    win.deliver({ channel: CHANNEL, kind: 'event', event: 'activity-log', payload: { id: 2 } }, win);
    await tick();

    expect(a).toEqual([{ id: 1 }]);
    expect(b).toEqual([{ id: 1 }, { id: 2 }]);
  });

  test('arguments that cannot be sent reject without reaching the shell', async () => {
    const win = new FakeWindow();
    const t = windowTransport(win as unknown as Window);
    await expect(t.invoke('save_settings', { f: () => 1 })).rejects.toMatch(/could not be cloned/i);
    expect(win.sent).toEqual([]);
  });
});
