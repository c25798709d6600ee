// Where the Quorvane control API listens and which token to send: quorvane-connection.json, written by the
// Quorvane application into this plugin's folder when it installs the plugin or switches the API on.

import { readFile } from "node:fs/promises";
import { join } from "node:path";

export const CONNECTION_FILE = "quorvane-connection.json";

export interface Connection {
	baseUrl: string;
	token: string;
}

/**
 * Reads the connection file in `pluginFolder`. Read anew on every key press, so a new token or port takes
 * effect without restarting Stream Deck. Returns undefined when the file is missing or unreadable.
 */
export async function readConnection(pluginFolder: string): Promise<Connection | undefined> {
	let text: string;
	try {
		text = await readFile(join(pluginFolder, CONNECTION_FILE), "utf8");
	} catch {
		return undefined;
	}
	try {
		const doc: unknown = JSON.parse(text);
		if (typeof doc !== "object" || doc === null) return undefined;
		const { baseUrl, token } = doc as Record<string, unknown>;
		if (typeof baseUrl !== "string" || typeof token !== "string") return undefined;
		// Only the loopback control API is ever called: the token must not travel anywhere else.
		const url = new URL(baseUrl);
		if (url.protocol !== "http:" || url.hostname !== "127.0.0.1") return undefined;
		return { baseUrl: url.origin, token };
	} catch {
		return undefined;
	}
}
