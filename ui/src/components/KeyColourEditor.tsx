import { useState } from 'preact/hooks';

import { screenColourPicker } from '../api/platform';
import type { MediaClip } from '../api/records';
import { currentKeyColour, pickedKeyColour, previewUrl, toleranceChange } from '../state/media';
import { Button } from './Button';
import { CheckField } from './FormFields';

import './KeyColourEditor.css';

interface Props {
  clip: MediaClip;
  overlayUrl: string | null;
  onChange(change: Partial<MediaClip>): void;
}

// "Chromakey": the colour the overlay makes transparent, its tolerance, and a preview of the clip's file from
// the overlay server to sample the colour from.
export function KeyColourEditor({ clip, overlayUrl, onChange }: Props) {
  const [noPicker, setNoPicker] = useState(false);
  const keyed = clip.chromaKey !== '';
  const colour = currentKeyColour(clip.chromaKey);
  const pick = (picked: string | null) => {
    const stored = picked === null ? null : pickedKeyColour(picked);
    if (stored !== null) onChange({ chromaKey: stored });
  };
  const eyedropper = async () => {
    const picker = screenColourPicker();
    if (!picker) {
      setNoPicker(true);
      return;
    }
    pick(await picker());
  };
  const tolerance = clip.chromaTolerance;

  return (
    <fieldset class="key-editor">
      <legend class="field-label">Chromakey</legend>
      <CheckField
        label="Make a color transparent on the overlay"
        checked={keyed}
        onChange={(on) => onChange({ chromaKey: on ? colour : '' })}
      />
      {keyed && (
        <div class="row key-colour-row">
          <input
            type="color"
            class="key-swatch"
            aria-label="Key color"
            value={colour.toLowerCase()}
            onInput={(e) => pick(e.currentTarget.value)}
          />
          <code class="key-text">{colour}</code>
          <Button variant="ghost" small title="Pick a color from the screen" onClick={() => void eyedropper()}>
            Eyedropper
          </Button>
          <Button variant="ghost" small onClick={() => onChange({ chromaKey: '' })}>
            Clear
          </Button>
        </div>
      )}
      {noPicker && <p class="error small">Eyedropper isn’t available in this window — use the color picker.</p>}
      <label class="key-tolerance">
        <span class="field-label">Tolerance: {tolerance}</span>
        <input
          type="range"
          min={0}
          max={120}
          step={1}
          value={tolerance}
          disabled={!keyed}
          onInput={(e) => {
            const change = toleranceChange(clip, e.currentTarget.value);
            if (change) onChange(change);
          }}
        />
      </label>
      {overlayUrl && (
        <div class="key-preview">
          <p class="field-hint">
            Preview — use the eyedropper on this image (or anywhere on screen) to sample the key color. Raise
            tolerance if fringe remains.
          </p>
          <div class="checkerboard">
            {clip.mediaType === 'video' ? (
              <video src={previewUrl(overlayUrl, clip.fileName)} muted controls />
            ) : (
              <img src={previewUrl(overlayUrl, clip.fileName)} alt={clip.name} />
            )}
          </div>
        </div>
      )}
    </fieldset>
  );
}
