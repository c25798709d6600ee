// The bundled plugin as Stream Deck runs it: started with the registration arguments, connected to a fake
// Stream Deck WebSocket, calling a fake control API from the connection file in its own folder.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { cp, mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";
import { WebSocketServer } from "ws";

import { startFakeControlApi } from "./fake-control-api.mjs";

const TOKEN = "0123456789abcdef0123456789abcdef";
const source =
	process.env.QUORVANE_PLUGIN_DIR ??
	fileURLToPath(new URL("../../resources/streamdeck/com.quorvane.streamdeck.sdPlugin", import.meta.url));

let folder;
let api;
let deck;
let plugin;
let socket;
const received = [];
const waiters = [];

function nextMessage(predicate) {
	const found = received.findIndex(predicate);
	if (found >= 0) return Promise.resolve(received.splice(found, 1)[0]);
	return new Promise((resolve, reject) => {
		const timer = setTimeout(() => reject(new Error("no such message from the plugin")), 10000);
		waiters.push({ predicate, resolve: (m) => (clearTimeout(timer), resolve(m)) });
	});
}

before(async () => {
	folder = join(await mkdtemp(join(tmpdir(), "quorvane-sd-bundle-")), "com.quorvane.streamdeck.sdPlugin");
	await cp(source, folder, { recursive: true });
	api = await startFakeControlApi((req) =>
		req.headers["x-quorvane-token"] === TOKEN
			? { status: 200, body: { ok: true } }
			: { status: 401, body: { error: "Invalid or missing token" } },
	);
	deck = new WebSocketServer({ host: "127.0.0.1", port: 0 });
	await new Promise((resolve) => deck.on("listening", resolve));
	const connected = new Promise((resolve) => deck.on("connection", resolve));
	const info = {
		application: { font: "", language: "en", platform: "windows", platformVersion: "10.0", version: "6.8.0.21000" },
		plugin: { uuid: "com.quorvane.streamdeck", version: "0.1.8.0" },
		devicePixelRatio: 1,
		colors: {},
		devices: [{ id: "deck1", name: "Deck", size: { columns: 5, rows: 3 }, type: 0 }],
	};
	// Without guessing the module format, as every Node 20 before 20.19 loads it.
	plugin = spawn(
		process.execPath,
		["--no-experimental-detect-module", "bin/plugin.js", "-port", String(deck.address().port),
			"-pluginUUID", "com.quorvane.streamdeck", "-registerEvent", "registerPlugin", "-info", JSON.stringify(info)],
		{ cwd: folder, stdio: ["ignore", "ignore", "pipe"] },
	);
	let stderr = "";
	plugin.stderr.on("data", (chunk) => (stderr += chunk));
	const exited = new Promise((_, reject) =>
		plugin.on("exit", (code) => reject(new Error(`the plugin ended (${code}) before connecting: ${stderr}`))),
	);
	socket = await Promise.race([connected, exited]);
	socket.on("message", (data) => {
		const message = JSON.parse(String(data));
		const w = waiters.findIndex((x) => x.predicate(message));
		if (w >= 0) waiters.splice(w, 1)[0].resolve(message);
		else received.push(message);
	});
	await nextMessage((m) => m.event === "registerPlugin");
});

after(async () => {
	plugin?.kill();
	deck?.close();
	await api?.close();
	if (folder) await rm(join(folder, ".."), { recursive: true, force: true });
});

function press(action, context, settings) {
	const payload = { controller: "Keypad", coordinates: { column: 0, row: 0 }, isInMultiAction: false, settings };
	socket.send(JSON.stringify({ event: "willAppear", action, context, device: "deck1", payload }));
	socket.send(JSON.stringify({ event: "keyDown", action, context, device: "deck1", payload: { ...payload, state: 0 } }));
}

test("a key press calls the control API with the token and shows OK", async () => {
	await writeFile(join(folder, "quorvane-connection.json"), JSON.stringify({ baseUrl: api.baseUrl, token: TOKEN, port: api.port }));
	press("com.quorvane.streamdeck.send-chat", "key1", { message: "from the deck" });
	const shown = await nextMessage((m) => m.context === "key1" && (m.event === "showOk" || m.event === "showAlert"));
	assert.equal(shown.event, "showOk");
	const req = api.requests.at(-1);
	assert.equal(req.url, "/api/v1/chat");
	assert.equal(req.headers["x-quorvane-token"], TOKEN);
	assert.deepEqual(JSON.parse(req.body), { message: "from the deck" });
});

test("a refused token shows an alert", async () => {
	await writeFile(join(folder, "quorvane-connection.json"), JSON.stringify({ baseUrl: api.baseUrl, token: "old" }));
	press("com.quorvane.streamdeck.connect-bot", "key2", {});
	const shown = await nextMessage((m) => m.context === "key2" && (m.event === "showOk" || m.event === "showAlert"));
	assert.equal(shown.event, "showAlert");
	assert.equal(api.requests.at(-1).url, "/api/v1/bot/connect");
});

test("the property inspector gets its list from the plugin", async () => {
	await writeFile(join(folder, "quorvane-connection.json"), JSON.stringify({ baseUrl: api.baseUrl, token: TOKEN }));
	const action = "com.quorvane.streamdeck.play-media";
	const payload = { controller: "Keypad", coordinates: { column: 1, row: 0 }, isInMultiAction: false, settings: {} };
	socket.send(JSON.stringify({ event: "willAppear", action, context: "key3", device: "deck1", payload }));
	socket.send(JSON.stringify({ event: "propertyInspectorDidAppear", action, context: "key3", device: "deck1" }));
	socket.send(JSON.stringify({ event: "sendToPlugin", action, context: "key3", payload: { event: "list" } }));
	const answer = await nextMessage((m) => m.event === "sendToPropertyInspector" && m.context === "key3");
	assert.equal(answer.payload.event, "list");
	assert.equal(api.requests.at(-1).url, "/api/v1/media");
});
