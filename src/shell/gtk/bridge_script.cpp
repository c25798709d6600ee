#include "shell/gtk/bridge_script.hpp"

namespace quorvane::shell::gtk {

// Message shapes are those of ui/src/bridge.ts:
//   page → here  {channel, kind: 'invoke', id, name, args}
//   here → page  {channel, kind: 'reply', id, ok, value} and {channel, kind: 'event', event, payload}
// Arguments go to the native side as JSON text and values come back as JSON text, so that nothing but plain
// JSON crosses; an error arrives as the rejection's message and goes to the page as that text.
const char* const kBridgeScript = R"JS((() => {
  'use strict';
  const CHANNEL = 'quorvane-bridge';
  const handler = window.webkit.messageHandlers.quorvane;
  const send = (message) => window.postMessage(message, '*');
  const reply = (id, ok, value) => send({ channel: CHANNEL, kind: 'reply', id, ok, value });

  window.addEventListener('message', (e) => {
    // Only the page itself: never a frame inside it or a window it opened.
    if (e.source !== window) return;
    const m = e.data;
    if (!m || typeof m !== 'object' || m.channel !== CHANNEL || m.kind !== 'invoke') return;
    let args;
    try {
      args = JSON.stringify(m.args === undefined || m.args === null ? {} : m.args);
    } catch (err) {
      reply(m.id, false, String(err && err.message !== undefined ? err.message : err));
      return;
    }
    handler.postMessage({ name: String(m.name), args }).then(
      (valueJson) => reply(m.id, true, JSON.parse(valueJson)),
      (err) => reply(m.id, false, err && err.message !== undefined ? err.message : String(err)));
  });

  Object.defineProperty(globalThis, '__quorvaneDeliver', {
    value: (event, payloadJson) => send({ channel: CHANNEL, kind: 'event', event, payload: JSON.parse(payloadJson) }),
  });
})();
)JS";

}  // namespace quorvane::shell::gtk
