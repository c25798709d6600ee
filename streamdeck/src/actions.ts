// The plugin's actions: what each key calls, and which list its property inspector offers.

import { segment } from "./control-client.js";

export const PLUGIN_UUID = "com.quorvane.streamdeck";

export type Settings = Record<string, unknown>;

/** One control API call. */
export interface Call {
	method: "GET" | "POST";
	path: string;
	body?: unknown;
}

/** What the property inspector lets the user pick. */
export interface Picker {
	/** The settings key the choice is stored under. */
	key: string;
	/** The read route listing the choices. */
	list: string;
	/** The field of a listed item shown to the user. */
	label: "name" | "title";
}

export interface KeyAction {
	uuid: string;
	picker?: Picker;
	/** A free text the user types instead of picking. */
	text?: { key: string };
	/** The call a key press makes; undefined while the key is not set up yet. */
	call(settings: Settings): Call | undefined;
}

function chosen(settings: Settings, key: string): string | undefined {
	const v = settings[key];
	return typeof v === "string" && v !== "" ? v : undefined;
}

export const ACTIONS: readonly KeyAction[] = [
	{
		uuid: `${PLUGIN_UUID}.run-command`,
		picker: { key: "commandId", list: "/commands", label: "name" },
		call: (s) => {
			const id = chosen(s, "commandId");
			return id === undefined ? undefined : { method: "POST", path: `/commands/${segment(id)}/run` };
		},
	},
	{
		uuid: `${PLUGIN_UUID}.run-automation`,
		picker: { key: "automationId", list: "/automations", label: "name" },
		call: (s) => {
			const id = chosen(s, "automationId");
			return id === undefined ? undefined : { method: "POST", path: `/automations/${segment(id)}/run` };
		},
	},
	{
		uuid: `${PLUGIN_UUID}.start-giveaway`,
		picker: { key: "giveawayId", list: "/giveaways", label: "title" },
		call: (s) => {
			const id = chosen(s, "giveawayId");
			return id === undefined ? undefined : { method: "POST", path: `/giveaways/${segment(id)}/start` };
		},
	},
	{ uuid: `${PLUGIN_UUID}.stop-giveaway`, call: () => ({ method: "POST", path: "/giveaways/stop" }) },
	{ uuid: `${PLUGIN_UUID}.draw-giveaway`, call: () => ({ method: "POST", path: "/giveaways/draw" }) },
	{
		uuid: `${PLUGIN_UUID}.play-media`,
		picker: { key: "mediaId", list: "/media", label: "name" },
		call: (s) => {
			const id = chosen(s, "mediaId");
			return id === undefined ? undefined : { method: "POST", path: `/media/${segment(id)}/play` };
		},
	},
	{
		uuid: `${PLUGIN_UUID}.send-chat`,
		text: { key: "message" },
		call: (s) => {
			const message = chosen(s, "message");
			return message === undefined ? undefined : { method: "POST", path: "/chat", body: { message } };
		},
	},
	{ uuid: `${PLUGIN_UUID}.connect-bot`, call: () => ({ method: "POST", path: "/bot/connect" }) },
	{ uuid: `${PLUGIN_UUID}.disconnect-bot`, call: () => ({ method: "POST", path: "/bot/disconnect" }) },
];
