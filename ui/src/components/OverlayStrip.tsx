import { useEffect, useState } from 'preact/hooks';

import { getOverlayInfo } from '../api/commands';
import { writeClipboard } from '../api/platform';
import { Button } from './Button';

import './OverlayStrip.css';

const COPIED_MS = 1500;

// The overlay page's address for the streaming software, with a button that copies it. Not shown while no
// address is known or when it cannot be read.
export function OverlayStrip() {
  const [url, setUrl] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);

  useEffect(() => {
    let alive = true;
    getOverlayInfo().then(
      (info) => {
        if (alive && info.url) setUrl(info.url);
      },
      () => undefined,
    );
    return () => {
      alive = false;
    };
  }, []);

  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);

  if (!url) return null;
  const copy = async () => {
    try {
      await writeClipboard(url);
      setCopied(true);
    } catch {
      // Nothing copied, nothing to show.
    }
  };
  return (
    <div class="overlay-strip panel">
      <span>
        OBS browser source: <code>{url}</code>
      </span>
      <Button variant="ghost" small onClick={() => void copy()}>
        {copied ? 'Copied' : 'Copy'}
      </Button>
    </div>
  );
}
