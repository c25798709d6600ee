// The Stream Deck plugin as the application installs it, started as the Stream Deck application starts it, on a
// Node that does not guess module formats (every Node 20 before 20.19, which the plugin's manifest allows).

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { test } from 'node:test';

import { startHost } from '../lib/host.mjs';

test('the installed Stream Deck plugin loads without module-format guessing and connects to Stream Deck', async () => {
  const host = await startHost();
  // Stands in for the Stream Deck application's socket: the plugin's first act once loaded is to connect to it.
  const deck = createServer();
  const upgrade = new Promise((resolve) =>
    deck.on('upgrade', (req, socket) => {
      socket.destroy();
      resolve(req);
    }),
  );
  await new Promise((resolve) => deck.listen(0, '127.0.0.1', resolve));
  let plugin;
  try {
    const { installPath } = await host.call('install_streamdeck_plugin');
    const info = {
      application: { font: '', language: 'en', platform: 'windows', platformVersion: '10.0', version: '6.8.0' },
      plugin: { uuid: 'com.quorvane.streamdeck', version: '0.1.8.0' },
      devicePixelRatio: 1,
      colors: {},
      devices: [],
    };
    plugin = spawn(
      process.execPath,
      ['--no-experimental-detect-module', join('bin', 'plugin.js'), '-port', String(deck.address().port),
        '-pluginUUID', 'com.quorvane.streamdeck', '-registerEvent', 'registerPlugin', '-info', JSON.stringify(info)],
      { cwd: installPath, stdio: ['ignore', 'ignore', 'pipe'] },
    );
    let stderr = '';
    plugin.stderr.on('data', (chunk) => (stderr += chunk));
    const ended = new Promise((resolve) => plugin.on('exit', (code) => resolve(code)));
    const first = await Promise.race([upgrade, ended.then((code) => ({ code }))]);
    assert.equal(first.code, undefined, `the installed plugin ended (${first.code}) before connecting:\n${stderr}`);
    assert.equal(first.headers.upgrade, 'websocket');
  } finally {
    plugin?.kill();
    deck.close();
    await host.stop();
  }
});
