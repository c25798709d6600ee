// The dashboard's own rules: the chat peek and the activity list with their limits, the activity rows'
// labels and links, and the texts of the status tiles.

import type { ActivityEntry, BotStatus, ChatMessage } from '../api/records';

// A new chat line is kept after the last 40 earlier ones, so at most 41 lines show.
export const CHAT_PEEK_KEEP = 40;
export const ACTIVITY_LIMIT = 100;

// A line of the chat peek: the message and a number of its own, which the line keeps while it is shown.
export interface PeekLine extends ChatMessage {
  key: number;
}

export function appendChat<T extends ChatMessage>(peek: readonly T[], message: T): T[] {
  return [...peek.slice(-CHAT_PEEK_KEEP), message];
}

// Newest first.
export function addActivity(list: readonly ActivityEntry[], entry: ActivityEntry): ActivityEntry[] {
  return [entry, ...list].slice(0, ACTIVITY_LIMIT);
}

export type KindTone = 'accent-2' | 'brand' | 'success' | 'accent' | 'gold' | 'muted';

export interface KindLabel {
  label: string;
  tone: KindTone;
}

const KINDS: Record<string, KindLabel> = {
  command: { label: 'Command', tone: 'accent-2' },
  timer: { label: 'Timer', tone: 'brand' },
  automation: { label: 'Automation', tone: 'success' },
  media: { label: 'Media', tone: 'accent' },
  giveaway: { label: 'Giveaway', tone: 'gold' },
  chat: { label: 'Chat', tone: 'muted' },
};

// Any other kind is shown unchanged.
export function kindLabel(kind: string): KindLabel {
  return Object.hasOwn(KINDS, kind) ? KINDS[kind] : { label: kind, tone: 'muted' };
}

// Where an activity row's "Open" leads: the entry's page, and with an entity id the deep link that opens its
// editor. The link always stays inside the app: a path that is not one of its own (another origin, a
// scheme) leads to the dashboard.
export function activityHref(entry: Pick<ActivityEntry, 'path' | 'entityId'>): string {
  const path = /^\/(?![/\\])[^?#\s]*$/.test(entry.path) ? entry.path : '/';
  return entry.entityId ? `${path}?id=${encodeURIComponent(entry.entityId)}` : path;
}

export interface StatusTiles {
  status: string;
  channel: string;
  stream: string;
}

export function statusTiles(status: BotStatus | null): StatusTiles {
  return {
    status: status?.connected ? 'Connected' : 'Offline',
    channel: `#${status?.channel || '—'}`,
    stream: status?.live ? 'LIVE' : 'Offline',
  };
}

// "Send" and Enter send only a text that is not blank; "Send" also only while connected.
export function canSend(text: string, connected: boolean): boolean {
  return connected && text.trim() !== '';
}
