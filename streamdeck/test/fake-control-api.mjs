// A local stand-in for Quorvane's control API on 127.0.0.1: records every request and answers from a script.
import { createServer } from "node:http";

export async function startFakeControlApi(answer = () => ({ status: 200, body: { ok: true } })) {
	const requests = [];
	const server = createServer((req, res) => {
		let body = "";
		req.on("data", (chunk) => (body += chunk));
		req.on("end", () => {
			const request = { method: req.method, url: req.url, headers: req.headers, body };
			requests.push(request);
			const { status, body: reply } = answer(request);
			res.writeHead(status, { "content-type": "application/json" });
			res.end(JSON.stringify(reply));
		});
	});
	await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
	const port = server.address().port;
	return {
		port,
		baseUrl: `http://127.0.0.1:${port}`,
		requests,
		close: () => new Promise((resolve) => server.close(resolve)),
	};
}

/** A port nothing listens on: bound once and released. */
export async function closedPort() {
	const server = createServer();
	await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
	const port = server.address().port;
	await new Promise((resolve) => server.close(resolve));
	return port;
}
