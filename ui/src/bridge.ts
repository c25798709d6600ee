// The page's only way to the native side: named commands (request and reply) and named events.
//
// Inside the desktop window the native shell injects a small script into a script world of its own, in the
// app's own top frame only; page code cannot reach the native message handler directly. The page talks to that
// script through window.postMessage on its own window, with messages tagged by CHANNEL:
//   page → shell  {channel, kind: 'invoke', id, name, args}
//   shell → page  {channel, kind: 'reply', id, ok: true, json}    json: the command's value as JSON text
//   shell → page  {channel, kind: 'reply', id, ok: false, value}  value: the error text
//   shell → page  {channel, kind: 'events', batch}           batch: see deliverBatch
// Messages from any other window (a frame, a popup) are ignored on both sides.
//
// Events come in batches: everything the native side emitted since its last delivery, in order, at most five
// batches a second. The page applies a whole batch in one go, so it draws once per batch.
//
// The transport is picked once, when this module loads: a host that runs the page outside the desktop window
// (a browser test bridging to the native side over loopback) defines window.__QUORVANE_TRANSPORT__ before the
// bundle runs, and every invoke and every batch goes through it instead.

export type Unlisten = () => void;

export interface Transport {
  // Resolves with the command's value; rejects with the error text, unchanged.
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
  // Hands over each batch of events as it arrives, in order (the text that deliverBatch reads). Called once.
  subscribe(deliver: (batch: string) => void): void;
}

export const CHANNEL = 'quorvane-bridge';

type Handler = (payload: unknown) => void;

// The listeners of one page and the batches that reach them.
export interface EventHub {
  // Applies one batch: the JSON text of an array of [event name, payload as JSON text] pairs. Each event goes
  // to its listeners in order; a pair or payload that does not read is skipped, and a listener that throws is
  // reported without keeping the rest of the batch from the others.
  deliverBatch(batch: string): void;
  listen(event: string, handler: Handler): Unlisten;
}

export function eventHub(): EventHub {
  const listeners = new Map<string, Set<Handler>>();
  return {
    deliverBatch(batch) {
      let pairs: unknown;
      try {
        pairs = JSON.parse(batch);
      } catch {
        return;
      }
      if (!Array.isArray(pairs)) return;
      for (const pair of pairs) {
        if (!Array.isArray(pair) || typeof pair[0] !== 'string' || typeof pair[1] !== 'string') continue;
        const set = listeners.get(pair[0]);
        if (!set || set.size === 0) continue;
        let payload: unknown;
        try {
          payload = JSON.parse(pair[1]);
        } catch {
          continue;
        }
        // A copy: a handler may unlisten (or listen) while the event is being delivered.
        for (const handler of [...set]) {
          try {
            handler(payload);
          } catch (err) {
            // Still an uncaught error of the page, as it was before batches.
            setTimeout(() => {
              throw err;
            }, 0);
          }
        }
      }
    },
    listen(event, handler) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      // Each call registers its own entry, so the same function listened twice is removed once per unlisten.
      const entry: Handler = (payload) => handler(payload);
      set.add(entry);
      return () => {
        set.delete(entry);
      };
    },
  };
}

interface Pending {
  resolve: (value: unknown) => void;
  reject: (error: unknown) => void;
}

// Replies at least this long (in characters) are read, and then handed over, in tasks of their own.
export const LONG_REPLY = 64 * 1024;

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

// The transport of the desktop window, over postMessage on `win` itself.
export function windowTransport(win: Window): Transport {
  let nextId = 1;
  const pending = new Map<number, Pending>();
  let deliver: ((batch: string) => void) | undefined;
  // What the shell sends reaches the page in the order it arrived: each reply and batch waits for the one
  // before, which only a long reply makes take longer than the task it came in. A step that throws is
  // still an uncaught error of the page, and the next steps go on.
  let turn: Promise<void> = Promise.resolve();
  const inTurn = (step: () => void | Promise<void>) => {
    turn = turn.then(step).catch((err: unknown) => {
      setTimeout(() => {
        throw err;
      }, 0);
    });
  };

  // Parsed here, once: the value crosses from the shell's script as text, which is copied far faster than
  // the object a long list would make. Taking a list of 5,000 records, reading it and drawing its first rows
  // were one task of over 100 ms, so a long value is read in a task of its own and handed over in the next.
  const settle = (p: Pending, text: string) =>
    inTurn(async () => {
      const long = text.length >= LONG_REPLY;
      if (long) await nextTask();
      let value: unknown;
      try {
        value = JSON.parse(text);
      } catch (err) {
        p.reject(err instanceof Error ? err.message : String(err));
        return;
      }
      if (long) await nextTask();
      p.resolve(value);
    });

  win.addEventListener('message', (e: MessageEvent) => {
    if (e.source !== win) return;
    const m = e.data as { channel?: unknown; kind?: unknown } | null;
    if (!m || typeof m !== 'object' || m.channel !== CHANNEL) return;
    if (m.kind === 'reply') {
      const r = m as { id: number; ok: boolean; json?: unknown; value?: unknown };
      const p = pending.get(r.id);
      if (!p) return;
      pending.delete(r.id);
      if (r.ok) settle(p, String(r.json));
      else inTurn(() => p.reject(r.value));
    } else if (m.kind === 'events') {
      const batch = (m as { batch?: unknown }).batch;
      if (typeof batch === 'string') inTurn(() => deliver?.(batch));
    }
  });

  return {
    invoke(name, args) {
      return new Promise((resolve, reject) => {
        const id = nextId++;
        pending.set(id, { resolve, reject });
        try {
          win.postMessage({ channel: CHANNEL, kind: 'invoke', id, name, args }, '*');
        } catch (err) {
          // Arguments that cannot be copied (a function, a DOM node) never leave the page.
          pending.delete(id);
          reject(err instanceof Error ? err.message : String(err));
        }
      });
    },
    subscribe(handler) {
      deliver = handler;
    },
  };
}

function pickTransport(): Transport {
  const injected = (globalThis as { __QUORVANE_TRANSPORT__?: Transport }).__QUORVANE_TRANSPORT__;
  return injected ?? windowTransport(window);
}

let connection: { transport: Transport; hub: EventHub } | undefined;

function current() {
  if (!connection) {
    const transport = pickTransport();
    const hub = eventHub();
    transport.subscribe((batch) => hub.deliverBatch(batch));
    connection = { transport, hub };
  }
  return connection;
}

// Runs the named command; resolves with its value, rejects with its error text unchanged.
export function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  return current().transport.invoke(name, args) as Promise<T>;
}

// Listens to the named event; the returned function stops listening.
export function listen<T = unknown>(event: string, handler: (payload: T) => void): Unlisten {
  return current().hub.listen(event, handler as Handler);
}
