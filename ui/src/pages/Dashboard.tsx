import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';

import { connectBot, disconnectBot, drawGiveaway, getActiveGiveaway, sendChat, stopGiveaway } from '../api/commands';
import { errorText } from '../api/errors';
import { onEvent } from '../api/events';
import type { ActiveGiveaway, ActivityEntry } from '../api/records';
import { Button } from '../components/Button';
import { PageHead } from '../components/PageHead';
import { useAppContext } from '../state/appContext';
import { coalesced } from '../state/coalesce';
import { activityHref, addActivity, appendChat, canSend, kindLabel, statusTiles, type PeekLine } from '../state/dashboard';
import { navigate } from '../state/router';
import { activityTime } from '../state/times';

import './pages.css';
import './Dashboard.css';

export function DashboardPage() {
  const { status, refreshStatus } = useAppContext();
  const connected = status?.connected === true;
  const [error, setError] = useState<string | null>(null);
  const [active, setActive] = useState<ActiveGiveaway | null>(null);

  // A failing read leaves the panel as it was.
  const loadActive = useCallback(async () => {
    try {
      setActive(await getActiveGiveaway());
    } catch {
      // Nothing to show.
    }
  }, []);

  // "status-changed" is the shell's; chat and activity are collected by their panels, only while the
  // dashboard is shown, each panel drawing only itself.
  useEffect(() => {
    void loadActive();
    return onEvent('giveaway-updated', coalesced(loadActive));
  }, [loadActive]);

  const toggleConnection = async () => {
    setError(null);
    try {
      await (connected ? disconnectBot() : connectBot());
    } catch (e) {
      setError(errorText(e));
    }
    await refreshStatus();
  };

  const giveawayAction = async (action: () => Promise<unknown>) => {
    try {
      await action();
    } catch {
      return;
    }
    await loadActive();
  };

  const tiles = statusTiles(status);
  return (
    <section class="page">
      <PageHead
        title="Dashboard"
        description="Connection, giveaways, and a quick peek at chat."
        actions={
          <Button variant={connected ? 'ghost' : 'main'} onClick={() => void toggleConnection()}>
            {connected ? 'Disconnect' : 'Connect bot'}
          </Button>
        }
      />
      {error !== null && (
        <p class="error" role="alert">
          {error}
        </p>
      )}
      <div class="tiles">
        <Tile title="Status" value={tiles.status} lit={connected} />
        <Tile title="Channel" value={tiles.channel} />
        <Tile title="Stream" value={tiles.stream} lit={status?.live === true} />
      </div>
      <div class="grid-2 dashboard-columns">
        <div class="stack">
          <div class="panel stack">
            <h2>Active giveaway</h2>
            {active ? (
              <>
                <p>
                  <strong>{active.giveaway.title}</strong> — {active.entryCount} entered
                </p>
                <p class="muted">
                  Type <code>{active.giveaway.entryCommand}</code> to enter · draw with{' '}
                  <code>{active.giveaway.drawCommand}</code>
                </p>
                <div class="row">
                  <Button variant="accent" small onClick={() => void giveawayAction(drawGiveaway)}>
                    Pick winner
                  </Button>
                  <Button variant="ghost" small onClick={() => void giveawayAction(stopGiveaway)}>
                    Stop
                  </Button>
                </div>
              </>
            ) : (
              <p class="muted">No giveaway running. Start one from Giveaways.</p>
            )}
          </div>
          <SaySomething connected={connected} />
        </div>
        <ActivityPanel />
      </div>
    </section>
  );
}

function Tile({ title, value, lit = false }: { title: string; value: string; lit?: boolean }) {
  return (
    <div class="panel tile">
      <span class="tile-title">{title}</span>
      <span class={lit ? 'tile-value lit' : 'tile-value'}>{value}</span>
    </div>
  );
}

function SaySomething({ connected }: { connected: boolean }) {
  const [text, setText] = useState('');

  // Also while disconnected (Enter): the native side answers, and a failing send leaves the text.
  const send = async () => {
    const message = text.trim();
    if (message === '') return;
    try {
      await sendChat(message);
      setText('');
    } catch {
      // Nothing shown; the text stays in the field.
    }
  };

  return (
    <div class="panel stack">
      <h2>Say something</h2>
      <div class="say-row">
        <input
          class="input"
          type="text"
          aria-label="Chat message"
          placeholder="Send a chat message as the bot"
          autocomplete="off"
          value={text}
          onInput={(e) => setText(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !e.isComposing) {
              e.preventDefault();
              void send();
            }
          }}
        />
        <Button variant="accent" disabled={!canSend(text, connected)} onClick={() => void send()}>
          Send
        </Button>
      </div>
      <ChatPeek />
    </div>
  );
}

// The chat peek. A batch of lines is drawn once; each line keeps its element while it stays, so a new line
// adds one element and pushes the oldest one out instead of rewriting every line.
function ChatPeek() {
  const [peek, setPeek] = useState<PeekLine[]>([]);
  const lastKey = useRef(0);
  const log = useRef<HTMLDivElement>(null);

  useEffect(
    () =>
      onEvent('chat-message', (message) =>
        setPeek((prev) => appendChat(prev, { ...message, key: ++lastKey.current })),
      ),
    [],
  );

  // The newest line stays in view, from the first frame that shows it.
  useLayoutEffect(() => {
    const el = log.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [peek]);

  return (
    <div class="chat-peek" ref={log} aria-label="Chat" role="log">
      {peek.length === 0 ? (
        <p class="muted">Chat will appear here.</p>
      ) : (
        peek.map((m) => (
          <p key={m.key} class="chat-line">
            <strong>{m.user}</strong>: {m.message}
          </p>
        ))
      )}
    </div>
  );
}

function ActivityPanel() {
  const [activity, setActivity] = useState<ActivityEntry[]>([]);
  useEffect(() => onEvent('activity-log', (entry) => setActivity((prev) => addActivity(prev, entry))), []);
  const onClear = () => setActivity([]);
  return (
    <div class="panel stack">
      <div class="activity-head">
        <h2>Activity</h2>
        <Button variant="ghost" small disabled={activity.length === 0} onClick={onClear}>
          Clear
        </Button>
      </div>
      <p class="muted small">Live log of commands, timers, media, giveaways, and automations — newest first.</p>
      <div class="activity-list" aria-label="Activity" role="log">
        {activity.length === 0 ? (
          <p class="muted">Nothing yet. Triggers will show up here as they fire.</p>
        ) : (
          activity.map((entry) => <ActivityRow key={entry.id} entry={entry} />)
        )}
      </div>
    </div>
  );
}

function ActivityRow({ entry }: { entry: ActivityEntry }) {
  const kind = kindLabel(entry.kind);
  const href = activityHref(entry);
  return (
    <div class="activity-row">
      <span class="activity-time">{activityTime(entry.at)}</span>
      <span class={`activity-kind tone-${kind.tone}`}>{kind.label}</span>
      <div class="activity-text">
        <span class="activity-title">{entry.title}</span>
        {entry.detail !== '' && <span class="activity-detail muted">{entry.detail}</span>}
      </div>
      <a
        class="activity-open"
        href={href}
        title={`Open ${kind.label}`}
        onClick={(e) => {
          // Always inside the page, through the history: the app never reloads or opens a second window.
          e.preventDefault();
          navigate(href);
        }}
      >
        Open
      </a>
    </div>
  );
}
