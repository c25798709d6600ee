import { describe, expect, test } from 'vitest';

import type { MediaClip } from '../api/records';
import {
  cellAt,
  clipForSave,
  currentKeyColour,
  durationMsFromText,
  inPlacement,
  pickedKeyColour,
  previewUrl,
  spanCells,
  summaryParts,
  toleranceChange,
  volumeFromText,
} from './media';

const clip = (change: Partial<MediaClip>): MediaClip => ({
  id: 'm1',
  name: 'Clip',
  mediaType: 'image',
  fileName: 'f.png',
  durationMs: 3000,
  volume: 80,
  overlayX: 0,
  overlayY: 0,
  overlayW: 16,
  overlayH: 9,
  alwaysShow: false,
  chromaKey: '',
  chromaTolerance: 64,
  ...change,
});

describe('placement grid', () => {
  const box = { left: 100, top: 50, width: 320, height: 180 }; // 20 × 20 pixel cells

  test.each([
    [100, 50, 0, 0],
    [119.9, 69.9, 0, 0],
    [120, 70, 1, 1],
    [419.9, 229.9, 15, 8],
    [420, 230, 15, 8], // the far edge stays on the last cell
    [600, 400, 15, 8],
    [0, 0, 0, 0],
    [390, 215, 14, 8],
    [150, 75, 2, 1],
  ])('pointer at (%d, %d) is cell (%d, %d)', (x, y, col, row) => {
    expect(cellAt(x, y, box)).toEqual({ col, row });
  });

  test.each([
    [{ col: 14, row: 8 }, { col: 2, row: 1 }, [2, 1, 13, 8]],
    [{ col: 2, row: 1 }, { col: 14, row: 8 }, [2, 1, 13, 8]],
    [{ col: 5, row: 5 }, { col: 5, row: 5 }, [5, 5, 1, 1]],
    [{ col: 0, row: 8 }, { col: 15, row: 0 }, [0, 0, 16, 9]],
  ])('dragging from %j to %j gives x, y, w, h %j', (anchor, current, rect) => {
    const p = spanCells(anchor, current);
    expect([p.overlayX, p.overlayY, p.overlayW, p.overlayH]).toEqual(rect);
  });

  test('lit cells are those inside the rectangle', () => {
    const p = { overlayX: 2, overlayY: 1, overlayW: 3, overlayH: 2 };
    expect([inPlacement(2, 1, p), inPlacement(4, 2, p), inPlacement(5, 2, p), inPlacement(2, 3, p)]).toEqual([
      true,
      true,
      false,
      false,
    ]);
  });
});

describe('number fields', () => {
  test.each([
    ['', 500],
    ['0', 500],
    ['abc', 500],
    ['-2', 500],
    ['2.5', 2500],
    ['0.0004', 500], // nothing left in whole milliseconds
    ['1.2345', 1235],
  ])('duration %j gives %d ms', (text, ms) => {
    expect(durationMsFromText(text)).toBe(ms);
  });

  test.each([
    ['150', 100],
    ['-5', 0],
    ['abc', 0],
    ['', 0],
    ['42.6', 43],
    ['100', 100],
  ])('volume %j gives %d', (text, volume) => {
    expect(volumeFromText(text)).toBe(volume);
  });
});

describe('key colour', () => {
  test.each([
    ['#00ff00', '#00ff00'],
    ['#A1B2C3', '#A1B2C3'],
    ['', '#00FF00'],
    ['green', '#00FF00'],
    ['#12345', '#00FF00'],
    ['#1234567', '#00FF00'],
    ['#GGGGGG', '#00FF00'],
    [' #123456', '#00FF00'],
  ])('current colour of %j is %j', (key, colour) => {
    expect(currentKeyColour(key)).toBe(colour);
  });

  test.each([
    ['#a1b2c3', '#A1B2C3'],
    ['#FFFFFF', '#FFFFFF'],
    ['rgba(1, 2, 3, 0.5)', null],
    ['#abc', null],
    ['', null],
  ])('a picked %j is stored as %j', (picked, stored) => {
    expect(pickedKeyColour(picked)).toBe(stored);
  });

  test('the tolerance acts only while keying is on', () => {
    expect(toleranceChange(clip({ chromaKey: '' }), '30')).toBeNull();
    expect(toleranceChange(clip({ chromaKey: '#112233' }), '30')).toEqual({ chromaTolerance: 30, chromaKey: '#112233' });
    expect(toleranceChange(clip({ chromaKey: 'bad' }), 'x')).toEqual({ chromaTolerance: 0, chromaKey: '#00FF00' });
    expect(toleranceChange(clip({ chromaKey: '#112233' }), '500')?.chromaTolerance).toBe(120);
  });
});

describe('saving and showing', () => {
  test.each([
    ['image', true, '#00FF00', true, '#00FF00'],
    ['video', true, '#00FF00', false, '#00FF00'],
    ['gif', true, '#123456', false, '#123456'],
    ['sound', true, '#123456', false, ''],
  ])('a %s sends alwaysShow and chromaKey as allowed', (mediaType, alwaysShow, chromaKey, sentShow, sentKey) => {
    const sent = clipForSave(clip({ mediaType, alwaysShow, chromaKey }));
    expect([sent.alwaysShow, sent.chromaKey]).toEqual([sentShow, sentKey]);
  });

  test.each([
    ['http://127.0.0.1:1919/', 'a.png', 'http://127.0.0.1:1919/media/a.png'],
    ['http://127.0.0.1:1919', 'a.png', 'http://127.0.0.1:1919/media/a.png'],
    ['http://127.0.0.1:1919/', 'my clip #1?.mp4', 'http://127.0.0.1:1919/media/my%20clip%20%231%3F.mp4'],
    ['http://127.0.0.1:1919/', '../x', 'http://127.0.0.1:1919/media/..%2Fx'],
  ])('preview of %j and %j is %j', (url, fileName, preview) => {
    expect(previewUrl(url, fileName)).toBe(preview);
  });

  test.each([
    [{ mediaType: 'sound', durationMs: 2500, volume: 70 }, ['2.5s', '70%']],
    [{ mediaType: 'image', alwaysShow: true, overlayW: 4, overlayH: 2 }, ['Always show', '4×2 region']],
    [{ mediaType: 'image', overlayW: 4, overlayH: 2 }, ['3.0s', '4×2 region']],
    [{ mediaType: 'gif', alwaysShow: true }, ['3.0s', '16×9 region']],
    [{ mediaType: 'video', durationMs: 12345 }, ['12.3s', '80%', '16×9 region']],
  ])('row of %j shows %j', (change, parts) => {
    expect(summaryParts(clip(change))).toEqual(parts);
  });
});
