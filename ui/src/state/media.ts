// The media page's rules: the type groups, the editor's number fields, the 16 × 9 placement grid, the key
// colour, what a save sends, the preview's address and the list's summary line.

import type { MediaClip } from '../api/records';
import { clamp, numberOr } from './numbers';

export const GRID_COLS = 16;
export const GRID_ROWS = 9;

const VISUAL = new Set(['image', 'gif', 'video']);
const TIMED = new Set(['sound', 'image', 'gif', 'video']);
const AUDIBLE = new Set(['sound', 'video']);

export const isVisual = (mediaType: string) => VISUAL.has(mediaType);
export const isTimed = (mediaType: string) => TIMED.has(mediaType);
export const isAudible = (mediaType: string) => AUDIBLE.has(mediaType);

// An image shown always has no duration.
export function hasDuration(clip: MediaClip): boolean {
  return isTimed(clip.mediaType) && !(clip.mediaType === 'image' && clip.alwaysShow);
}

export const MEDIA_FILTER = {
  name: 'Media',
  extensions: ['mp3', 'wav', 'ogg', 'm4a', 'gif', 'png', 'jpg', 'jpeg', 'webp', 'mp4', 'webm', 'mov'],
};

export function durationLabel(mediaType: string): string {
  if (mediaType === 'image' || mediaType === 'gif') return 'Display duration (seconds)';
  if (mediaType === 'video') return 'Max duration (seconds)';
  return 'Duration (seconds)';
}

export const MIN_DURATION_MS = 500;

// "…duration (seconds)": the typed seconds × 1000 in whole milliseconds; an empty or zero entry (and a
// negative, non-numeric or sub-millisecond one) gives 500.
export function durationMsFromText(text: string): number {
  const ms = Math.min(Math.round(numberOr(text, 0) * 1000), Number.MAX_SAFE_INTEGER);
  return ms > 0 ? ms : MIN_DURATION_MS;
}

// "Volume (%)": held inside 0 to 100; a non-number gives 0. Whole numbers only (the native side reads an
// integer).
export function volumeFromText(text: string): number {
  return clamp(Math.round(numberOr(text, 0)), 0, 100) || 0;
}

// "Tolerance": 0 to 120; a non-number gives 0.
export function toleranceFromText(text: string): number {
  return clamp(Math.round(numberOr(text, 0)), 0, 120) || 0;
}

export const DEFAULT_TOLERANCE = 64;

// Durations in the list: seconds with one decimal.
export function secondsText(durationMs: number): string {
  return `${(durationMs / 1000).toFixed(1)}s`;
}

export interface Cell {
  col: number;
  row: number;
}

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

// The grid cell under a pointer at (x, y) on a grid drawn in `box`, held to the grid at its edges.
export function cellAt(x: number, y: number, box: Box): Cell {
  const col = box.width > 0 ? Math.floor(((x - box.left) / box.width) * GRID_COLS) : 0;
  const row = box.height > 0 ? Math.floor(((y - box.top) / box.height) * GRID_ROWS) : 0;
  return { col: clamp(col, 0, GRID_COLS - 1) || 0, row: clamp(row, 0, GRID_ROWS - 1) || 0 };
}

export type Placement = Pick<MediaClip, 'overlayX' | 'overlayY' | 'overlayW' | 'overlayH'>;

// The rectangle spanning the anchor cell and the current one.
export function spanCells(anchor: Cell, current: Cell): Placement {
  return {
    overlayX: Math.min(anchor.col, current.col),
    overlayY: Math.min(anchor.row, current.row),
    overlayW: Math.abs(anchor.col - current.col) + 1,
    overlayH: Math.abs(anchor.row - current.row) + 1,
  };
}

export function inPlacement(col: number, row: number, p: Placement): boolean {
  return col >= p.overlayX && col < p.overlayX + p.overlayW && row >= p.overlayY && row < p.overlayY + p.overlayH;
}

const HEX_COLOUR = /^#[0-9a-fA-F]{6}$/;

export function isHexColour(text: string): boolean {
  return HEX_COLOUR.test(text);
}

export const DEFAULT_KEY_COLOUR = '#00FF00';

// The colour the key-colour editor works with: the clip's key when it is "#" and six hex digits, else green.
export function currentKeyColour(chromaKey: string): string {
  return isHexColour(chromaKey) ? chromaKey : DEFAULT_KEY_COLOUR;
}

// A picked colour as stored (upper case); null for anything that is not "#" and six hex digits (a picker
// may answer in another form), which then changes nothing.
export function pickedKeyColour(picked: string): string | null {
  return isHexColour(picked) ? picked.toUpperCase() : null;
}

// Moving the tolerance slider: the number together with the current colour, but only while keying is on;
// with keying off the slider changes nothing (it must not turn keying on by itself).
export function toleranceChange(clip: MediaClip, text: string): Partial<MediaClip> | null {
  if (clip.chromaKey === '') return null;
  return { chromaTolerance: toleranceFromText(text), chromaKey: currentKeyColour(clip.chromaKey) };
}

// What "Save" sends: alwaysShow only for an image, a key colour only for a visual type.
export function clipForSave(clip: MediaClip): MediaClip {
  return {
    ...clip,
    alwaysShow: clip.mediaType === 'image' && clip.alwaysShow,
    chromaKey: isVisual(clip.mediaType) ? clip.chromaKey : '',
  };
}

// The clip's file on the overlay server: the address without a trailing "/", "/media/" and the file name
// (URL-encoded, so a name with spaces, "#" or "?" still names the file).
export function previewUrl(overlayUrl: string, fileName: string): string {
  return `${overlayUrl.replace(/\/+$/, '')}/media/${encodeURIComponent(fileName)}`;
}

// What a clip's row shows after its type badge, in order.
export function summaryParts(clip: MediaClip): string[] {
  const parts: string[] = [];
  if (hasDuration(clip)) parts.push(secondsText(clip.durationMs));
  else if (clip.mediaType === 'image' && clip.alwaysShow) parts.push('Always show');
  if (isAudible(clip.mediaType)) parts.push(`${clip.volume}%`);
  if (isVisual(clip.mediaType)) parts.push(`${clip.overlayW}×${clip.overlayH} region`);
  return parts;
}
