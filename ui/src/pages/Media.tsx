import { useCallback, useEffect, useRef, useState } from 'preact/hooks';

import { deleteMedia, getOverlayInfo, importMedia, listMedia, testMedia, upsertMedia } from '../api/commands';
import { errorText } from '../api/errors';
import { openFileDialog, writeClipboard } from '../api/platform';
import type { MediaClip, OverlayInfo } from '../api/records';
import { Button } from '../components/Button';
import { EditorDialog } from '../components/EditorDialog';
import { TextField } from '../components/Field';
import { CheckField, NumberField } from '../components/FormFields';
import { KeyColourEditor } from '../components/KeyColourEditor';
import { PageHead } from '../components/PageHead';
import { PlacementGrid } from '../components/PlacementGrid';
import { ListRows, RowActions } from '../components/RecordTable';
import {
  clipForSave,
  DEFAULT_TOLERANCE,
  durationLabel,
  durationMsFromText,
  hasDuration,
  isAudible,
  isHexColour,
  isVisual,
  MEDIA_FILTER,
  summaryParts,
  volumeFromText,
} from '../state/media';
import { useDeepLink } from '../state/router';

import './pages.css';
import './Media.css';

const COPIED_MS = 1800;

export function MediaPage() {
  const [clips, setClips] = useState<MediaClip[] | null>(null);
  const [info, setInfo] = useState<OverlayInfo | null>(null);
  const [editing, setEditing] = useState<MediaClip | null>(null);
  const [copied, setCopied] = useState(false);
  const [error, setError] = useState('');
  const alive = useRef(true);
  const list = useRef<HTMLDivElement>(null);
  const loadSeq = useRef(0);

  // The list and the overlay address together; when either fails its text becomes the error and neither is
  // shown.
  const load = async () => {
    const seq = ++loadSeq.current;
    try {
      const [list, overlay] = await Promise.all([listMedia(), getOverlayInfo()]);
      if (!alive.current || seq !== loadSeq.current) return;
      setClips(list);
      setInfo(overlay);
    } catch (e) {
      if (alive.current && seq === loadSeq.current) setError(errorText(e));
    }
  };

  useEffect(() => {
    alive.current = true;
    void load();
    return () => {
      alive.current = false;
    };
  }, []);

  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);

  // A clip lacking its tolerance (or with a key colour not in #RRGGBB form) opens as the editor can show it.
  const open = (clip: MediaClip) =>
    setEditing({ ...clip, chromaTolerance: clip.chromaTolerance ?? DEFAULT_TOLERANCE, chromaKey: clip.chromaKey ?? '' });
  useDeepLink(clips, open);

  const url = info?.url || null;
  const copy = async () => {
    if (!url) return;
    try {
      await writeClipboard(url);
      setCopied(true);
    } catch {
      setError('Could not copy URL');
    }
  };

  const add = async () => {
    setError('');
    try {
      const path = await openFileDialog({ filters: [MEDIA_FILTER] });
      if (path === null) return;
      const clip = await importMedia(path);
      await load();
      if (alive.current) open(clip);
    } catch (e) {
      if (alive.current) setError(errorText(e));
    }
  };

  const test = async (clip: MediaClip) => {
    try {
      await testMedia(clip.id);
    } catch (e) {
      if (alive.current) setError(errorText(e));
    }
  };

  const remove = async (clip: MediaClip) => {
    try {
      await deleteMedia(clip.id);
    } catch {
      return; // a failing delete shows nothing
    }
    await load();
  };

  const save = async () => {
    if (!editing) return;
    try {
      await upsertMedia(clipForSave(editing));
    } catch {
      return; // the editor stays open
    }
    setEditing(null);
    await load();
  };

  // The rows reach the page's routines through this, so that they are drawn once and not on each render.
  const rowActions = useRef({ open, remove, test });
  rowActions.current = { open, remove, test };
  const drawClip = useCallback(
    (clip: MediaClip) => (
      <div role="listitem" class="media-item">
        <div class="media-row">
          <ClipSummary clip={clip} />
          <div class="row-actions">
            <RowActions
              onEdit={() => rowActions.current.open(clip)}
              onDelete={() => void rowActions.current.remove(clip)}
            >
              <Button variant="ghost" small onClick={() => void rowActions.current.test(clip)}>
                Test
              </Button>
            </RowActions>
          </div>
        </div>
      </div>
    ),
    [],
  );

  return (
    <section class="page">
      <PageHead
        title="Media"
        description="Sounds, GIFs, images, and video clips for commands & automations — played in OBS via a browser source."
        actions={<Button onClick={() => void add()}>Add media file</Button>}
      />
      {error !== '' && <p class="error">{error}</p>}
      <div class="panel obs-panel">
        <h2>OBS browser source</h2>
        <div class="row obs-url-row">
          <code class="obs-url">{url ?? '…'}</code>
          <Button variant="ghost" small disabled={!url} onClick={() => void copy()}>
            {copied ? 'Copied' : 'Copy URL'}
          </Button>
        </div>
        <p class="muted small">
          In OBS: Add → Browser → paste this URL. Set width/height to your canvas (e.g. 1920×1080), check{' '}
          <em>Control audio via OBS</em> if you want, and leave the page transparent.
        </p>
      </div>
      <div class="panel">
        {clips && clips.length > 0 ? (
          <div class="media-list" role="list" aria-label="Media" ref={list}>
            <ListRows items={clips} draw={drawClip} holder={list} />
          </div>
        ) : (
          <p class="muted empty-state">
            No media yet. Add a sound, GIF, image, or video clip, then attach it to a command or automation.
          </p>
        )}
      </div>
      {editing && (
        <MediaEditor
          clip={editing}
          overlayUrl={url}
          onChange={(change) => setEditing((clip) => (clip ? { ...clip, ...change } : clip))}
          onCancel={() => setEditing(null)}
          onSave={save}
        />
      )}
    </section>
  );
}

// A clip's row: the name in bold, then its type, duration or "Always show", volume, region and key colour.
function ClipSummary({ clip }: { clip: MediaClip }) {
  return (
    <div class="media-summary">
      <strong class="cell-main">{clip.name}</strong>
      <div class="media-line">
        <span class="badge">{clip.mediaType}</span>
        {summaryParts(clip).map((part) => (
          <span key={part} class="muted">
            {part}
          </span>
        ))}
        {isVisual(clip.mediaType) && clip.chromaKey !== '' && (
          <span class="key-mark muted" title={clip.chromaKey}>
            <span
              class="key-dot"
              style={{ background: isHexColour(clip.chromaKey) ? clip.chromaKey : 'transparent' }}
            />
            Key
          </span>
        )}
      </div>
    </div>
  );
}

interface EditorProps {
  clip: MediaClip;
  overlayUrl: string | null;
  onChange(change: Partial<MediaClip>): void;
  onCancel(): void;
  onSave(): Promise<unknown>;
}

function MediaEditor({ clip, overlayUrl, onChange, onCancel, onSave }: EditorProps) {
  const type = clip.mediaType;
  const showDuration = hasDuration(clip);
  const visual = isVisual(type);
  return (
    <EditorDialog kind="media" isNew={false} onCancel={onCancel} onSave={onSave}>
      <TextField label="Name" value={clip.name} onInput={(name) => onChange({ name })} />
      {type === 'image' && (
        <CheckField
          label="Always show on overlay (no duration — for logos / frames)"
          checked={clip.alwaysShow}
          onChange={(alwaysShow) => onChange({ alwaysShow })}
        />
      )}
      {(showDuration || isAudible(type)) && (
        <div class="grid-2">
          {showDuration && (
            <NumberField
              label={durationLabel(type)}
              value={clip.durationMs / 1000}
              min={0.5}
              step={0.5}
              parse={durationMsFromText}
              onValue={(ms) => onChange({ durationMs: ms ?? 500 })}
              hint={type === 'image' || type === 'gif' ? 'How long the image stays on the OBS overlay.' : undefined}
            />
          )}
          {isAudible(type) && (
            <NumberField
              label="Volume (%)"
              value={clip.volume}
              min={0}
              max={100}
              parse={volumeFromText}
              onValue={(volume) => onChange({ volume: volume ?? 0 })}
            />
          )}
        </div>
      )}
      {visual && (
        <div class="field">
          <span class="field-label">Overlay placement</span>
          <PlacementGrid label="Overlay placement" placement={clip} onChange={(p) => onChange(p)} />
          <p class="field-hint">
            Drag across the 16×9 grid to set position and size. Selected: {clip.overlayW}×{clip.overlayH} cells.
          </p>
        </div>
      )}
      {visual && <KeyColourEditor clip={clip} overlayUrl={overlayUrl} onChange={onChange} />}
      <p class="muted small">Type: {type} · file is managed by Quorvane</p>
    </EditorDialog>
  );
}
