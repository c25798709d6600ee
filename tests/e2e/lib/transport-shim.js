// Injected into the page before its scripts run (Playwright's addInitScript): the transport that the UI's
// bridge module picks when it exists, so the shipped bundle runs unchanged against quorvane_test_host.
// Commands go over fetch, events come over one EventSource; the browser sends the host's token as a cookie.
(() => {
  if (window !== window.top || globalThis.__QUORVANE_TRANSPORT__) return;

  const listeners = new Map();
  const events = new EventSource('/__bridge/events');
  // A command is sent only once the event stream is open, so no event that it causes can be missed.
  const open = new Promise((resolve) => events.addEventListener('open', () => resolve(), { once: true }));
  events.addEventListener('message', (e) => {
    const { event, payload } = JSON.parse(e.data);
    // A copy: a handler may unlisten (or listen) while the event is being delivered.
    for (const handler of [...(listeners.get(event) ?? [])]) handler(payload);
  });

  globalThis.__QUORVANE_TRANSPORT__ = {
    async invoke(name, args) {
      await open;
      const res = await fetch(`/__bridge/invoke/${encodeURIComponent(name)}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(args ?? {}),
      });
      if (!res.ok) throw `test host answered ${res.status}: ${await res.text()}`;
      const reply = await res.json();
      if (reply.ok) return reply.value;
      throw reply.error;
    },
    listen(event, handler) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      const entry = (payload) => handler(payload);
      set.add(entry);
      return () => set.delete(entry);
    },
  };
})();
