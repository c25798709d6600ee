// Injected into the page before its scripts run (Playwright's addInitScript): the transport that the UI's
// bridge module picks when it exists, so the shipped bundle runs unchanged against quorvane_test_host.
// Commands go over fetch; events come over one EventSource, one message per batch, whose data is the batch
// text the page's bridge reads (as in the desktop window). The browser sends the host's token as a cookie.
(() => {
  if (window !== window.top || globalThis.__QUORVANE_TRANSPORT__) return;

  let deliver = () => {};
  const events = new EventSource('/__bridge/events');
  // A command is sent only once the event stream is open, so no event that it causes can be missed.
  const open = new Promise((resolve) => events.addEventListener('open', () => resolve(), { once: true }));
  events.addEventListener('message', (e) => deliver(e.data));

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
    subscribe(handler) {
      deliver = handler;
    },
  };
})();
