// The property inspector of every Quorvane action. It talks to Stream Deck over its WebSocket: asks the
// plugin for the list of choices (the plugin calls the Quorvane control API) and stores the chosen id or the
// typed message in the action's settings.
"use strict";

const PICKERS = {
  "com.quorvane.streamdeck.run-command": { key: "commandId", label: "Command" },
  "com.quorvane.streamdeck.run-automation": { key: "automationId", label: "Automation" },
  "com.quorvane.streamdeck.start-giveaway": { key: "giveawayId", label: "Giveaway" },
  "com.quorvane.streamdeck.play-media": { key: "mediaId", label: "Media clip" },
};
const TEXTS = { "com.quorvane.streamdeck.send-chat": { key: "message" } };
const NOTES = {
  "com.quorvane.streamdeck.stop-giveaway": "Stops the open giveaway without drawing winners.",
  "com.quorvane.streamdeck.draw-giveaway": "Draws the winners of the open giveaway.",
  "com.quorvane.streamdeck.connect-bot": "Connects the bot to your channel's chat.",
  "com.quorvane.streamdeck.disconnect-bot": "Disconnects the bot from chat.",
};

let socket;
let context;
let settings = {};

function send(event, payload) {
  socket.send(JSON.stringify({ event, context, payload }));
}

function note(text, isError) {
  const el = document.getElementById("note");
  el.textContent = text;
  el.className = isError ? "note error" : "note";
}

function fillPicker(picker, items) {
  const select = document.getElementById("picker");
  select.replaceChildren();
  const none = new Option("Choose…", "");
  none.disabled = true;
  select.add(none);
  for (const item of items) select.add(new Option(item.label, item.value));
  const current = typeof settings[picker.key] === "string" ? settings[picker.key] : "";
  if (current && !items.some((i) => i.value === current)) select.add(new Option("(no longer in Quorvane)", current));
  select.value = current;
  note(items.length === 0 ? "Nothing to choose yet: add some in Quorvane." : "", false);
}

// Called by Stream Deck when it opens the inspector.
// eslint-disable-next-line no-unused-vars
function connectElgatoStreamDeckSocket(port, uuid, registerEvent, _info, actionInfo) {
  const info = JSON.parse(actionInfo);
  context = uuid;
  settings = (info.payload && info.payload.settings) || {};
  const picker = PICKERS[info.action];
  const text = TEXTS[info.action];

  socket = new WebSocket("ws://127.0.0.1:" + port);
  socket.onopen = () => {
    socket.send(JSON.stringify({ event: registerEvent, uuid }));
    if (picker) send("sendToPlugin", { event: "list" });
  };
  socket.onmessage = (message) => {
    const data = JSON.parse(message.data);
    if (data.event === "sendToPropertyInspector" && data.payload && data.payload.event === "list" && picker) {
      if (data.payload.error) note(data.payload.error, true);
      else fillPicker(picker, data.payload.items || []);
    } else if (data.event === "didReceiveSettings") {
      settings = data.payload.settings || {};
    }
  };

  if (picker) {
    document.getElementById("picker-row").hidden = false;
    document.getElementById("picker-label").textContent = picker.label;
    document.getElementById("picker").addEventListener("change", (e) => {
      settings = { ...settings, [picker.key]: e.target.value };
      send("setSettings", settings);
    });
    note("Loading…", false);
  }
  if (text) {
    const area = document.getElementById("text");
    document.getElementById("text-row").hidden = false;
    area.value = typeof settings[text.key] === "string" ? settings[text.key] : "";
    area.addEventListener("change", () => {
      settings = { ...settings, [text.key]: area.value };
      send("setSettings", settings);
    });
  }
  if (NOTES[info.action]) note(NOTES[info.action], false);
}
