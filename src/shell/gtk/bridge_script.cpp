#include "shell/gtk/bridge_script.hpp"

namespace quorvane::shell::gtk {

// Message shapes are those of ui/src/bridge.ts:
//   page → here  {channel, kind: 'invoke', id, name, args}
//   here → page  {channel, kind: 'reply', id, ok: true, json}, {channel, kind: 'reply', id, ok: false, value}
//                and {channel, kind: 'events', batch}
// Arguments go to the native side as JSON text and values come back as JSON text, so that nothing but plain
// JSON crosses; an error arrives as the rejection's message and goes to the page as that text. A value and
// a batch of events stay JSON text until the page parses them: a list of thousands of records parsed here
// would cross to the page as a structured copy of the object, which costs WebKit several times the parse.
//
// __quorvaneDeliver answers a promise that settles once the page has handled the batch: right behind the
// batch it posts a note of its own on the same window, and messages posted to a window are handled in
// order, so the page's handler (and the drawing it queued as microtasks) has run when the note arrives.
const char* const kBridgeScript = R"JS((() => {
  'use strict';
  const CHANNEL = 'quorvane-bridge';
  const handler = window.webkit.messageHandlers.quorvane;
  const send = (message) => window.postMessage(message, '*');
  const reply = (id, ok, value) => send({ channel: CHANNEL, kind: 'reply', id, ok, value });
  const replyJson = (id, json) => send({ channel: CHANNEL, kind: 'reply', id, ok: true, json });
  const handled = new Map();
  let lastBatch = 0;

  window.addEventListener('message', (e) => {
    // Only the page itself: never a frame inside it or a window it opened.
    if (e.source !== window) return;
    const m = e.data;
    if (!m || typeof m !== 'object' || m.channel !== CHANNEL) return;
    if (m.kind === 'handled') {
      const settle = handled.get(m.id);
      handled.delete(m.id);
      if (settle) settle();
      return;
    }
    if (m.kind !== 'invoke') return;
    let args;
    try {
      args = JSON.stringify(m.args === undefined || m.args === null ? {} : m.args);
    } catch (err) {
      reply(m.id, false, String(err && err.message !== undefined ? err.message : err));
      return;
    }
    handler.postMessage({ name: String(m.name), args }).then(
      (valueJson) => replyJson(m.id, String(valueJson)),
      (err) => reply(m.id, false, err && err.message !== undefined ? err.message : String(err)));
  });

  Object.defineProperty(globalThis, '__quorvaneDeliver', {
    value: (batch) => new Promise((settle) => {
      const id = ++lastBatch;
      handled.set(id, settle);
      send({ channel: CHANNEL, kind: 'events', batch: String(batch) });
      send({ channel: CHANNEL, kind: 'handled', id });
    }),
  });
})();
)JS";

}  // namespace quorvane::shell::gtk
