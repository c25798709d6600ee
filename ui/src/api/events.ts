// The native events the page listens to, each with its payload. "bot-error" and "app-reset" are not listened
// to: a reset makes the settings page reload the whole page, and a session's end also comes as
// "status-changed".

import { listen, type Unlisten } from '../bridge';
import type { ActivityEntry, BotStatus, ChatMessage, HelixUser } from './records';

export interface EventMap {
  'status-changed': BotStatus;
  'chat-message': ChatMessage;
  'activity-log': ActivityEntry;
  'giveaway-updated': null;
  // A bot sign-in whose account lookup failed still succeeds, with {ok: true}; the page reloads the settings
  // either way and does not read the payload.
  'auth-success': HelixUser | { ok: true };
  'auth-error': string;
  'ads-auth-success': HelixUser;
  'ads-auth-error': string;
}

export type EventName = keyof EventMap;

// Listens to one event; the returned function stops listening (call it when the view that listens goes away).
export function onEvent<K extends EventName>(event: K, handler: (payload: EventMap[K]) => void): Unlisten {
  return listen<EventMap[K]>(event, handler);
}
