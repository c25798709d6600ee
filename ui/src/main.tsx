import { render } from 'preact';
import { useEffect, useState } from 'preact/hooks';

import { invoke, listen } from './bridge';
import './style.css';

// What get_status answers (the bot status with the stored settings filled in).
interface BotStatus {
  connected: boolean;
  connecting: boolean;
  botLogin: string | null;
  channel: string | null;
  live: boolean;
  lastError: string | null;
  chatLines: number;
  setupComplete: boolean;
  adsListening: boolean;
  adsError: string | null;
}

function connectionText(s: BotStatus): string {
  const base = s.connected ? `Online · #${s.channel ?? '—'}` : s.connecting ? 'Connecting…' : 'Offline';
  return s.live ? `${base} · LIVE` : base;
}

// A plain status screen: the full interface is not part of this build yet.
function StatusScreen() {
  const [status, setStatus] = useState<BotStatus | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let alive = true;
    const refresh = () =>
      invoke<BotStatus>('get_status').then(
        (s) => {
          if (!alive) return;
          setStatus(s);
          setError(null);
        },
        (e) => alive && setError(String(e)),
      );
    refresh();
    const unlisten = listen('status-changed', () => void refresh());
    return () => {
      alive = false;
      unlisten();
    };
  }, []);

  const rows: [string, string][] = status
    ? [
        ['Connection', connectionText(status)],
        ['Bot account', status.botLogin ?? '—'],
        ['Channel', status.channel ? `#${status.channel}` : '—'],
        ['Chat lines seen', String(status.chatLines)],
        ['Setup complete', status.setupComplete ? 'Yes' : 'No'],
        ['Last error', status.lastError ?? '—'],
      ]
    : [];

  return (
    <main class="card">
      <header>
        <img src="/sentinel.svg" width={56} height={56} alt="" />
        <h1>Quorvane</h1>
      </header>
      <p class="muted">The full interface is not part of this build yet. This screen shows the bot’s status.</p>
      {error !== null && <p class="error">{error}</p>}
      {status === null && error === null && <p>Loading…</p>}
      {status !== null && (
        <dl>
          {rows.map(([k, v]) => (
            <div key={k}>
              <dt>{k}</dt>
              <dd>{v}</dd>
            </div>
          ))}
        </dl>
      )}
    </main>
  );
}

render(<StatusScreen />, document.getElementById('root')!);
