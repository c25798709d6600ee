// What a key press and a property inspector's list request do, without the Stream Deck connection, so they
// can be tested against a local fake of the control API.

import type { KeyAction, Settings } from "./actions.js";
import { readConnection } from "./connection.js";
import { callControl, type Fetch } from "./control-client.js";

export type PressOutcome =
	| { show: "ok" }
	/** The key shows an alert; `reason` goes to the plugin's log. */
	| { show: "alert"; reason: string };

export async function pressKey(
	action: KeyAction,
	settings: Settings,
	pluginFolder: string,
	fetchImpl?: Fetch,
): Promise<PressOutcome> {
	const call = action.call(settings);
	if (call === undefined) return { show: "alert", reason: "This key is not set up yet." };
	const connection = await readConnection(pluginFolder);
	if (connection === undefined) {
		return { show: "alert", reason: "Quorvane connection file is missing: install the plugin from Quorvane." };
	}
	const result = await callControl(connection, call.method, call.path, call.body, fetchImpl);
	switch (result.kind) {
		case "ok":
			return { show: "ok" };
		case "unreachable":
			return { show: "alert", reason: `Quorvane is not running (${result.message}).` };
		case "refused":
		case "failed":
			return { show: "alert", reason: result.message };
	}
}

export interface ListItem {
	value: string;
	label: string;
}

/** The choices of the action's picker, or the reason they cannot be shown. */
export async function listChoices(
	action: KeyAction,
	pluginFolder: string,
	fetchImpl?: Fetch,
): Promise<{ items: ListItem[] } | { error: string }> {
	if (action.picker === undefined) return { items: [] };
	const connection = await readConnection(pluginFolder);
	if (connection === undefined) return { error: "Install the plugin from Quorvane first." };
	const result = await callControl(connection, "GET", action.picker.list, undefined, fetchImpl);
	if (result.kind === "unreachable") return { error: "Quorvane is not running." };
	if (result.kind !== "ok") return { error: result.message };
	if (!Array.isArray(result.data)) return { error: "Unexpected answer from Quorvane." };
	const label = action.picker.label;
	const items: ListItem[] = [];
	for (const item of result.data as Array<Record<string, unknown>>) {
		if (typeof item?.id === "string" && typeof item[label] === "string") {
			items.push({ value: item.id, label: item[label] as string });
		}
	}
	return { items };
}
