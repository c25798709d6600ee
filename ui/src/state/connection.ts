// The connection line at the foot of the sidebar.

import type { BotStatus } from '../api/records';

export interface ConnectionLine {
  lit: boolean; // the dot is lit while connected
  text: string;
}

export function connectionLine(status: BotStatus | null): ConnectionLine {
  if (!status) return { lit: false, text: 'Offline' };
  const base = status.connected
    ? `Online · #${status.channel || '—'}`
    : status.connecting
      ? 'Connecting…'
      : 'Offline';
  return { lit: status.connected, text: status.live ? `${base} · LIVE` : base };
}
