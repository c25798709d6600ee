// Key presses and property inspector lists against a local fake of the control API.
import assert from "node:assert/strict";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { ACTIONS } from "../.test-build/actions.js";
import { readConnection } from "../.test-build/connection.js";
import { listChoices, pressKey } from "../.test-build/press.js";
import { closedPort, startFakeControlApi } from "./fake-control-api.mjs";

const TOKEN = "0123456789abcdef0123456789abcdef";
const action = (name) => ACTIONS.find((a) => a.uuid === `com.quorvane.streamdeck.${name}`);

async function pluginFolder(connection) {
	const dir = await mkdtemp(join(tmpdir(), "quorvane-sd-"));
	if (connection !== undefined) await writeFile(join(dir, "quorvane-connection.json"), connection);
	return dir;
}

describe("key presses", () => {
	let api;
	let folder;
	before(async () => {
		api = await startFakeControlApi((req) =>
			req.headers["x-quorvane-token"] === TOKEN
				? { status: 200, body: { ok: true } }
				: { status: 401, body: { error: "Invalid or missing token" } },
		);
		folder = await pluginFolder(JSON.stringify({ baseUrl: api.baseUrl, token: TOKEN, port: api.port }, null, 2));
	});
	after(async () => {
		await api.close();
		await rm(folder, { recursive: true });
	});

	test("each action calls its route with the token header", async () => {
		const cases = [
			["run-command", { commandId: "c 1" }, "POST", "/api/v1/commands/c%201/run", ""],
			["run-automation", { automationId: "a1" }, "POST", "/api/v1/automations/a1/run", ""],
			["start-giveaway", { giveawayId: "g/1" }, "POST", "/api/v1/giveaways/g%2F1/start", ""],
			["stop-giveaway", {}, "POST", "/api/v1/giveaways/stop", ""],
			["draw-giveaway", {}, "POST", "/api/v1/giveaways/draw", ""],
			["play-media", { mediaId: "m1" }, "POST", "/api/v1/media/m1/play", ""],
			["send-chat", { message: "hello chat" }, "POST", "/api/v1/chat", '{"message":"hello chat"}'],
			["connect-bot", {}, "POST", "/api/v1/bot/connect", ""],
			["disconnect-bot", {}, "POST", "/api/v1/bot/disconnect", ""],
		];
		assert.equal(cases.length, ACTIONS.length);
		for (const [name, settings, method, url, body] of cases) {
			api.requests.length = 0;
			assert.deepEqual(await pressKey(action(name), settings, folder), { show: "ok" }, name);
			assert.equal(api.requests.length, 1, name);
			const [req] = api.requests;
			assert.equal(req.method, method, name);
			assert.equal(req.url, url, name);
			assert.equal(req.headers["x-quorvane-token"], TOKEN, name);
			assert.equal(req.body, body, name);
			if (body) assert.equal(req.headers["content-type"], "application/json", name);
		}
	});

	test("a key that is not set up alerts without calling", async () => {
		api.requests.length = 0;
		const outcome = await pressKey(action("run-command"), {}, folder);
		assert.equal(outcome.show, "alert");
		assert.equal(api.requests.length, 0);
	});

	test("the API's refusal and failures alert", async () => {
		const wrong = await pluginFolder(JSON.stringify({ baseUrl: api.baseUrl, token: "wrong" }));
		assert.deepEqual(await pressKey(action("connect-bot"), {}, wrong), {
			show: "alert",
			reason: "Invalid or missing token",
		});
		await rm(wrong, { recursive: true });

		const failing = await startFakeControlApi(() => ({ status: 400, body: { error: "Bot is not connected." } }));
		const f = await pluginFolder(JSON.stringify({ baseUrl: failing.baseUrl, token: TOKEN }));
		assert.deepEqual(await pressKey(action("send-chat"), { message: "x" }, f), {
			show: "alert",
			reason: "Bot is not connected.",
		});
		await failing.close();
		await rm(f, { recursive: true });
	});

	test("Quorvane not running or not installed alerts", async () => {
		const down = await pluginFolder(JSON.stringify({ baseUrl: `http://127.0.0.1:${await closedPort()}`, token: TOKEN }));
		const outcome = await pressKey(action("connect-bot"), {}, down);
		assert.equal(outcome.show, "alert");
		assert.match(outcome.reason, /^Quorvane is not running/);
		await rm(down, { recursive: true });

		const none = await pluginFolder(undefined);
		assert.equal((await pressKey(action("connect-bot"), {}, none)).show, "alert");
		await rm(none, { recursive: true });
	});
});

describe("connection file", () => {
	test("only a loopback http base URL with a text token is used", async () => {
		const cases = [
			[{ baseUrl: "http://127.0.0.1:1920", token: "t", port: 1920 }, { baseUrl: "http://127.0.0.1:1920", token: "t" }],
			[{ baseUrl: "https://127.0.0.1:1920", token: "t" }, undefined],
			[{ baseUrl: "http://example.com:1920", token: "t" }, undefined],
			[{ baseUrl: "http://127.0.0.1:1920" }, undefined],
			["not json", undefined],
		];
		for (const [content, expected] of cases) {
			const dir = await pluginFolder(typeof content === "string" ? content : JSON.stringify(content));
			assert.deepEqual(await readConnection(dir), expected, JSON.stringify(content));
			await rm(dir, { recursive: true });
		}
	});
});

describe("property inspector lists", () => {
	test("items come from the read route, labelled by name or title", async () => {
		const api = await startFakeControlApi((req) =>
			req.url === "/api/v1/giveaways"
				? { status: 200, body: [{ id: "g1", title: "Keys", enabled: true, active: false }] }
				: { status: 200, body: [{ id: "c1", name: "hello", enabled: true }, { bad: 1 }] },
		);
		const folder = await pluginFolder(JSON.stringify({ baseUrl: api.baseUrl, token: TOKEN }));
		assert.deepEqual(await listChoices(action("start-giveaway"), folder), { items: [{ value: "g1", label: "Keys" }] });
		assert.deepEqual(await listChoices(action("run-command"), folder), { items: [{ value: "c1", label: "hello" }] });
		assert.equal(api.requests[0].headers["x-quorvane-token"], TOKEN);
		assert.deepEqual(await listChoices(action("stop-giveaway"), folder), { items: [] });
		await api.close();
		assert.deepEqual(await listChoices(action("run-command"), folder), { error: "Quorvane is not running." });
		await rm(folder, { recursive: true });
	});
});
