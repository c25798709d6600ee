// The automations page's rules: the new automation, the editor's choices, what the payload becomes when
// "Then" changes, the "Then" cell, and the ad-break panel's line.

import type { Automation, BotStatus, MediaClip } from '../api/records';
import { asciiLower, clipIndex, type Choice } from './records';

export const DEFAULT_CHAT_PAYLOAD = 'Thanks for the sub, ${user}!';

export function newAutomation(): Automation {
  return {
    id: '',
    name: '',
    triggerType: 'subscribe',
    actionType: 'chat',
    actionPayload: DEFAULT_CHAT_PAYLOAD,
    enabled: true,
    cooldownSecs: 0,
  };
}

export const TRIGGER_CHOICES: readonly Choice<string>[] = [
  { label: 'Subscribe / resub', value: 'subscribe' },
  { label: 'Raid', value: 'raid' },
  { label: 'Cheer / bits', value: 'cheer' },
  { label: 'Ad break starts', value: 'ad_start' },
  { label: 'Ad break ends', value: 'ad_end' },
  { label: 'Stream goes live', value: 'stream_online' },
  { label: 'Stream goes offline', value: 'stream_offline' },
];

export const ACTION_CHOICES: readonly Choice<string>[] = [
  { label: 'Send chat message', value: 'chat' },
  { label: 'Play media (OBS)', value: 'play_media' },
  { label: 'Enable command (by name)', value: 'enable_command' },
  { label: 'Disable command (by name)', value: 'disable_command' },
  { label: 'Enable timer (by name)', value: 'enable_timer' },
  { label: 'Disable timer (by name)', value: 'disable_timer' },
];

export const ENABLED_CHOICES: readonly Choice<boolean>[] = [
  { label: 'On', value: true },
  { label: 'Off', value: false },
];

// The automation after "Then" changed: to "play_media" the payload becomes the first clip's id (empty without
// clips); from "play_media" to "chat" the default message; from "play_media" to anything else empty; between
// two other actions it stays.
export function withAction(auto: Automation, actionType: string, clips: readonly MediaClip[]): Automation {
  if (actionType === auto.actionType) return auto;
  let actionPayload = auto.actionPayload;
  if (actionType === 'play_media') actionPayload = clips[0]?.id ?? '';
  else if (auto.actionType === 'play_media') actionPayload = actionType === 'chat' ? DEFAULT_CHAT_PAYLOAD : '';
  return { ...auto, actionType, actionPayload };
}

export function payloadLabel(actionType: string): string {
  if (actionType === 'chat') return 'Message — use ${user}';
  if (actionType === 'play_media') return 'Media clip';
  return 'Command or timer name';
}

// The clip a play_media payload plays, found as the engine finds it: the clip whose id is the payload exactly;
// else the first clip (in list order) whose id is the trimmed, lower-cased payload or whose name equals it
// with the case of ASCII letters ignored.
export function findClip(payload: string, clips: readonly MediaClip[]): MediaClip | undefined {
  const { byId, byName } = clipIndex(clips);
  const exact = byId.get(payload);
  if (exact !== undefined) return clips[exact];
  const wanted = payload.trim().toLowerCase();
  const first = Math.min(byId.get(wanted) ?? Infinity, byName.get(asciiLower(wanted)) ?? Infinity);
  return first === Infinity ? undefined : clips[first];
}

// The "Then" cell.
export function thenCell(auto: Automation, clips: readonly MediaClip[]): string {
  if (auto.actionType === 'play_media') {
    return `play media: ${findClip(auto.actionPayload, clips)?.name ?? auto.actionPayload}`;
  }
  return `${auto.actionType}: ${auto.actionPayload}`;
}

const AD_TRIGGERS = new Set(['ad_start', 'ad_end']);

// The ad-break panel's line, or null while no enabled automation has an ad trigger (no panel then).
export function adPanelLine(autos: readonly Automation[] | null, status: BotStatus | null): string | null {
  if (!autos?.some((a) => a.enabled && AD_TRIGGERS.has(a.triggerType))) return null;
  let line: string;
  if (status?.adsListening) {
    line = 'Armed — listening for midrolls (Run Ad / Ads Manager). Activity logs start and end.';
  } else if (status?.adsError) {
    line = status.adsError;
  } else if (status?.connected) {
    line = 'Not armed yet — check Activity for auth errors, or reconnect the bot.';
  } else {
    line = 'Connect the bot to arm ad triggers.';
  }
  return `${line} Only midrolls fire — not viewer prerolls.`;
}

export function testTooltip(enabled: boolean): string {
  return enabled ? 'Run this automation’s action now' : 'Enable the automation to test it';
}
