// Calls to the Quorvane control API (/api/v1 on 127.0.0.1), with the token header.

import type { Connection } from "./connection.js";

export const TOKEN_HEADER = "x-quorvane-token";

/** How long one call may take before the key shows an alert (connecting the bot waits on Twitch). */
export const CALL_TIMEOUT_MS = 15000;

export type ControlResult =
	| { kind: "ok"; data: unknown }
	/** Quorvane is not running, or its control API is not listening. */
	| { kind: "unreachable"; message: string }
	/** The control API is switched off (503) or refused the token (401). */
	| { kind: "refused"; status: number; message: string }
	/** Any other failure the API answered with. */
	| { kind: "failed"; status: number; message: string };

export type Fetch = typeof fetch;

function errorText(body: unknown, status: number): string {
	if (typeof body === "object" && body !== null && typeof (body as { error?: unknown }).error === "string") {
		return (body as { error: string }).error;
	}
	return `HTTP ${status}`;
}

export async function callControl(
	connection: Connection,
	method: "GET" | "POST",
	path: string,
	body?: unknown,
	fetchImpl: Fetch = fetch,
): Promise<ControlResult> {
	const headers: Record<string, string> = { [TOKEN_HEADER]: connection.token };
	if (body !== undefined) headers["content-type"] = "application/json";
	let response: Response;
	try {
		response = await fetchImpl(`${connection.baseUrl}/api/v1${path}`, {
			method,
			headers,
			body: body === undefined ? undefined : JSON.stringify(body),
			signal: AbortSignal.timeout(CALL_TIMEOUT_MS),
		});
	} catch (e) {
		return { kind: "unreachable", message: e instanceof Error ? e.message : String(e) };
	}
	const text = await response.text();
	let parsed: unknown = undefined;
	try {
		parsed = text ? JSON.parse(text) : undefined;
	} catch {
		parsed = undefined;
	}
	if (response.ok) return { kind: "ok", data: parsed };
	const message = errorText(parsed, response.status);
	if (response.status === 401 || response.status === 503) {
		return { kind: "refused", status: response.status, message };
	}
	return { kind: "failed", status: response.status, message };
}

/** A path segment for an id chosen in the property inspector. */
export function segment(id: string): string {
	return encodeURIComponent(id);
}
