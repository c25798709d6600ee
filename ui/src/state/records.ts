// The record pages' own rules: the new records, copies, the editors' number fields and choices, and the
// texts of the tables' cells.

import type { ChatCommand, ChatTimer, CustomVariable, Giveaway, MediaClip } from '../api/records';
import { wholeNumber, type WholeNumberRule } from './numbers';

// What "New …" opens. An empty id tells the native side that the record is new.
export function newCommand(): ChatCommand {
  return {
    id: '',
    name: '',
    aliases: '',
    response: '',
    enabled: true,
    permission: 'everyone',
    globalCooldown: 5,
    userCooldown: 15,
    mediaId: null,
  };
}

export function newTimer(): ChatTimer {
  return { id: '', name: '', message: '', intervalMins: 10, minChatLines: 0, enabled: true, liveOnly: false };
}

export const DEFAULT_ANNOUNCE_TEMPLATE = '🎉 Congratulations ${winner}! You won ${prize}! (${entries} entered)';

export function newGiveaway(): Giveaway {
  return {
    id: '',
    title: 'Giveaway',
    prize: '',
    entryCommand: '!enter',
    drawCommand: '!pickwinner',
    durationMins: null,
    winnerCount: 1,
    eligibility: 'everyone',
    excludeMods: false,
    confirmEntry: false,
    announceTemplate: DEFAULT_ANNOUNCE_TEMPLATE,
    enabled: true,
  };
}

export function newVariable(): CustomVariable {
  return { id: '', name: '', value: '' };
}

// "Copy" opens the editor on a copy with an empty id, enabled, and a suffix on its name or title, so that
// saving makes a new record.
export function copyCommand(cmd: ChatCommand): ChatCommand {
  const name = cmd.name.trim();
  return { ...cmd, id: '', enabled: true, name: name === '' ? '' : `${cmd.name}_copy` };
}

export function copyTimer(timer: ChatTimer): ChatTimer {
  const name = timer.name.trim() === '' ? 'Timer' : timer.name;
  return { ...timer, id: '', enabled: true, name: `${name} (copy)` };
}

export function copyGiveaway(gw: Giveaway): Giveaway {
  const title = gw.title.trim() === '' ? 'Giveaway' : gw.title;
  return { ...gw, id: '', enabled: true, title: `${title} (copy)` };
}

// The editors' whole-number fields: what an empty or non-numeric entry gives, and the least value each one
// takes.
export const NUMBER_RULES = {
  cooldown: { fallback: 0, min: 0 },
  intervalMins: { fallback: 1, min: 1 },
  minChatLines: { fallback: 0, min: 0 },
  winnerCount: { fallback: 1, min: 1 },
  durationMins: { fallback: 0, min: 0 },
} satisfies Record<string, WholeNumberRule>;

// "Auto-draw after (minutes, blank = manual)": an empty field makes the giveaway manual (null).
export function durationFromText(text: string): number | null {
  if (text.trim() === '') return null;
  return wholeNumber(text, NUMBER_RULES.durationMins);
}

export interface Choice<V> {
  label: string;
  value: V;
}

export const PERMISSION_CHOICES: readonly Choice<string>[] = [
  { label: 'Everyone', value: 'everyone' },
  { label: 'Subscriber+', value: 'sub' },
  { label: 'VIP+', value: 'vip' },
  { label: 'Mod+', value: 'mod' },
  { label: 'Broadcaster', value: 'broadcaster' },
];

export const LIVE_ONLY_CHOICES: readonly Choice<boolean>[] = [
  { label: 'No', value: false },
  { label: 'Yes', value: true },
];

export const ELIGIBILITY_CHOICES: readonly Choice<string>[] = [
  { label: 'Everyone', value: 'everyone' },
  { label: 'Subscribers', value: 'sub' },
];

export const CONFIRM_ENTRY_CHOICES: readonly Choice<boolean>[] = [
  { label: 'Silent', value: false },
  { label: 'Confirm', value: true },
];

// The "Play media in OBS" choice of a clip: its name and its media type in brackets.
export function clipChoiceLabel(clip: MediaClip): string {
  return `${clip.name} (${clip.mediaType})`;
}

export const asciiLower = (text: string) => text.replace(/[A-Z]/g, (c) => c.toLowerCase());

// Where in a list of clips each id, and each name with the case of ASCII letters ignored, first appears.
// Made once per list: a page of thousands of records names a clip in each row, and a search of the whole
// list for every row cost rows × clips.
export interface ClipIndex {
  byId: ReadonlyMap<string, number>;
  byName: ReadonlyMap<string, number>;
}

const clipIndexes = new WeakMap<readonly MediaClip[], ClipIndex>();

export function clipIndex(clips: readonly MediaClip[]): ClipIndex {
  let index = clipIndexes.get(clips);
  if (!index) {
    const byId = new Map<string, number>();
    const byName = new Map<string, number>();
    clips.forEach((clip, i) => {
      if (!byId.has(clip.id)) byId.set(clip.id, i);
      const name = asciiLower(clip.name);
      if (!byName.has(name)) byName.set(name, i);
    });
    index = { byId, byName };
    clipIndexes.set(clips, index);
  }
  return index;
}

// The "Media" cell: the clip's name; the id itself when no clip has it; "—" without a clip.
export function mediaCell(mediaId: string | null, clips: readonly MediaClip[]): string {
  if (mediaId === null || mediaId === '') return '—';
  const i = clipIndex(clips).byId.get(mediaId);
  return i === undefined ? mediaId : clips[i].name;
}

export function textOrDash(text: string): string {
  return text === '' ? '—' : text;
}

export function durationCell(durationMins: number | null): string {
  return durationMins === null || durationMins === 0 ? 'Manual' : `${durationMins} min`;
}

export function prizeLine(prize: string): string {
  return prize === '' ? 'No prize label' : prize;
}

// How a variable's name is written inside a template.
export function variableToken(name: string): string {
  return '${' + name + '}';
}

// The list after one record changed in place (the "On" switch); a record that is not in the list leaves it
// as it was.
export function replaceById<T extends { id: string }>(list: readonly T[], record: T): T[] {
  return list.map((r) => (r.id === record.id ? record : r));
}
