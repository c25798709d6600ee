// The page's only way to the native side: named commands (request and reply) and named events.
//
// Inside the desktop window the native shell injects a small script into a script world of its own, in the
// app's own top frame only; page code cannot reach the native message handler directly. The page talks to that
// script through window.postMessage on its own window, with messages tagged by CHANNEL:
//   page → shell  {channel, kind: 'invoke', id, name, args}
//   shell → page  {channel, kind: 'reply', id, ok, value}   value: the command's value, or the error text
//   shell → page  {channel, kind: 'event', event, payload}
// Messages from any other window (a frame, a popup) are ignored on both sides.
//
// The transport is picked once, when this module loads: a host that runs the page outside the desktop window
// (a browser test bridging to the native side over loopback) defines window.__QUORVANE_TRANSPORT__ before the
// bundle runs, and every invoke and listen goes through it instead.

export type Unlisten = () => void;

export interface Transport {
  // Resolves with the command's value; rejects with the error text, unchanged.
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
  // Calls handler with each payload of the named event until the returned function is called.
  listen(event: string, handler: (payload: unknown) => void): Unlisten;
}

export const CHANNEL = 'quorvane-bridge';

interface Pending {
  resolve: (value: unknown) => void;
  reject: (error: unknown) => void;
}

// The transport of the desktop window, over postMessage on `win` itself.
export function windowTransport(win: Window): Transport {
  let nextId = 1;
  const pending = new Map<number, Pending>();
  const listeners = new Map<string, Set<(payload: unknown) => void>>();

  win.addEventListener('message', (e: MessageEvent) => {
    if (e.source !== win) return;
    const m = e.data as { channel?: unknown; kind?: unknown } | null;
    if (!m || typeof m !== 'object' || m.channel !== CHANNEL) return;
    if (m.kind === 'reply') {
      const r = m as { id: number; ok: boolean; value: unknown };
      const p = pending.get(r.id);
      if (!p) return;
      pending.delete(r.id);
      if (r.ok) p.resolve(r.value);
      else p.reject(r.value);
    } else if (m.kind === 'event') {
      const ev = m as { event: string; payload: unknown };
      // A copy: a handler may unlisten (or listen) while the event is being delivered.
      for (const handler of [...(listeners.get(ev.event) ?? [])]) handler(ev.payload);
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
    listen(event, handler) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      // Each call registers its own entry, so the same function listened twice is removed once per unlisten.
      const entry = (payload: unknown) => handler(payload);
      set.add(entry);
      return () => {
        set.delete(entry);
      };
    },
  };
}

function pickTransport(): Transport {
  const injected = (globalThis as { __QUORVANE_TRANSPORT__?: Transport }).__QUORVANE_TRANSPORT__;
  return injected ?? windowTransport(window);
}

let transport: Transport | undefined;

function current(): Transport {
  return (transport ??= pickTransport());
}

// Runs the named command; resolves with its value, rejects with its error text unchanged.
export function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  return current().invoke(name, args) as Promise<T>;
}

// Listens to the named event; the returned function stops listening.
export function listen<T = unknown>(event: string, handler: (payload: T) => void): Unlisten {
  return current().listen(event, handler as (payload: unknown) => void);
}
