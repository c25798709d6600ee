// The plugin's entry point: one Stream Deck action per control API call, all driven by the same key logic.

import streamDeck, { SingletonAction, type KeyDownEvent, type SendToPluginEvent } from "@elgato/streamdeck";
import type { JsonObject, JsonValue } from "@elgato/utils";
import { dirname } from "node:path";
import { fileURLToPath } from "node:url";

import { ACTIONS, type KeyAction } from "./actions.js";
import { listChoices, pressKey } from "./press.js";

// bin/plugin.js sits one folder below the plugin folder, which also holds the connection file.
const pluginFolder = dirname(dirname(fileURLToPath(import.meta.url)));

class ControlKey extends SingletonAction<JsonObject> {
	override readonly manifestId: string;

	constructor(private readonly definition: KeyAction) {
		super();
		this.manifestId = definition.uuid;
	}

	override async onKeyDown(ev: KeyDownEvent<JsonObject>): Promise<void> {
		const outcome = await pressKey(this.definition, ev.payload.settings, pluginFolder);
		if (outcome.show === "ok") {
			await ev.action.showOk();
		} else {
			streamDeck.logger.warn(`${this.definition.uuid}: ${outcome.reason}`);
			await ev.action.showAlert();
		}
	}

	override async onSendToPlugin(ev: SendToPluginEvent<JsonValue, JsonObject>): Promise<void> {
		const request = ev.payload as { event?: unknown };
		if (request?.event !== "list") return;
		const answer = await listChoices(this.definition, pluginFolder);
		await streamDeck.ui.sendToPropertyInspector({ event: "list", ...answer } as unknown as JsonValue);
	}
}

for (const action of ACTIONS) streamDeck.actions.registerAction(new ControlKey(action));
streamDeck.connect();
