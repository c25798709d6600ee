import { useCallback, useEffect, useMemo, useState } from 'preact/hooks';

import {
  deleteGiveaway,
  drawGiveaway,
  getActiveGiveaway,
  listGiveawayHistory,
  listGiveaways,
  startGiveaway,
  stopGiveaway,
  upsertGiveaway,
} from '../api/commands';
import { onEvent } from '../api/events';
import type { ActiveGiveaway, Giveaway, GiveawayHistoryRow } from '../api/records';
import { Button } from '../components/Button';
import { EditorDialog } from '../components/EditorDialog';
import { TextField } from '../components/Field';
import { CheckField, ChoiceField, NumberField } from '../components/FormFields';
import { PageHead } from '../components/PageHead';
import { RecordTable, RowActions, TwoLines, type Column } from '../components/RecordTable';
import { useToast } from '../components/Toast';
import { coalesced } from '../state/coalesce';
import { runningLine, winnersToast } from '../state/giveaways';
import { wholeNumber } from '../state/numbers';
import {
  CONFIRM_ENTRY_CHOICES,
  copyGiveaway,
  durationCell,
  durationFromText,
  ELIGIBILITY_CHOICES,
  newGiveaway,
  NUMBER_RULES,
  prizeLine,
} from '../state/records';
import { localDateTime } from '../state/times';
import { useRecordList } from '../state/useRecordList';

import './pages.css';

const services = { list: listGiveaways, upsert: upsertGiveaway, remove: deleteGiveaway };
const HISTORY_LIMIT = 50;
const DESCRIPTION =
  'Link an entry command, then draw fairly with a mod command or a countdown. ' +
  'Winners are picked with true OS randomness and kept in history below.';

const definitionColumns: Column<Giveaway>[] = [
  { title: 'Title', cell: (g) => <TwoLines main={g.title} sub={prizeLine(g.prize)} />, width: 'wide' },
  { title: 'Enter', cell: (g) => <code>{g.entryCommand}</code> },
  { title: 'Draw', cell: (g) => <code>{g.drawCommand}</code> },
  { title: 'Duration', cell: (g) => durationCell(g.durationMins), width: 'narrow', fit: '5.5em' },
];

const historyColumns: Column<GiveawayHistoryRow & { id: string }>[] = [
  // Its date on one line and its time on the next.
  { title: 'When', cell: (h) => localDateTime(h.startedAt), width: 'short', fit: '6.5em' },
  { title: 'Giveaway', cell: (h) => <TwoLines main={h.title} sub={prizeLine(h.prize)} /> },
  { title: 'Entries', cell: (h) => h.entryCount, width: 'narrow' },
  {
    title: 'Winners',
    cell: (h) => (
      <div class="badges">
        {h.winners.map((w, i) => (
          <span key={i} class="badge">
            @{w.login}
          </span>
        ))}
      </div>
    ),
  },
];

export function GiveawaysPage() {
  const [{ list, editing }, records] = useRecordList<Giveaway>(services);
  const [active, setActive] = useState<ActiveGiveaway | null>(null);
  const [history, setHistory] = useState<GiveawayHistoryRow[]>([]);
  const toast = useToast();

  // The running giveaway and the history; each failing read leaves what was shown.
  const loadRuns = useCallback(async () => {
    await Promise.all([
      getActiveGiveaway().then(setActive, () => undefined),
      listGiveawayHistory(HISTORY_LIMIT).then(setHistory, () => undefined),
    ]);
  }, []);
  const reloadAll = useCallback(() => Promise.all([records.load(), loadRuns()]), [records, loadRuns]);

  useEffect(() => {
    void loadRuns();
    return onEvent('giveaway-updated', coalesced(reloadAll));
  }, [loadRuns, reloadAll]);

  // Each action reloads when it worked; a refused one changes nothing on the page.
  const act = useCallback(
    async (action: () => Promise<unknown>) => {
      try {
        await action();
      } catch {
        return;
      }
      await reloadAll();
    },
    [reloadAll],
  );
  const draw = () =>
    act(async () => {
      const winners = await drawGiveaway();
      toast.show(winnersToast(winners), { sticky: true });
    });

  // Kept from one render to the next, so that a render of the page draws no row again.
  const historyRows = useMemo(() => history.map((h) => ({ ...h, id: h.runId })), [history]);
  const actions = useCallback(
    (g: Giveaway) => (
      <RowActions
        onEdit={() => records.open(g)}
        onCopy={() => records.open(copyGiveaway(g))}
        onDelete={() => void records.remove(g.id)}
      >
        <Button variant="accent" small onClick={() => void act(() => startGiveaway(g.id))}>
          Start
        </Button>
      </RowActions>
    ),
    [records, act],
  );

  return (
    <section class="page">
      <PageHead
        title="Giveaways"
        description={DESCRIPTION}
        actions={<Button onClick={() => records.open(newGiveaway())}>New giveaway</Button>}
      />
      {active && (
        <div class="panel running-panel">
          <div>
            <h2>Running now</h2>
            <p>{runningLine(active)}</p>
          </div>
          <div class="row">
            <Button variant="accent" onClick={() => void draw()}>
              Pick winner now
            </Button>
            <Button variant="ghost" onClick={() => void act(stopGiveaway)}>
              Stop
            </Button>
          </div>
        </div>
      )}
      <div class="panel stack">
        <h2>Winner history</h2>
        <RecordTable
          label="Winner history"
          records={historyRows}
          columns={historyColumns}
          empty="No winners yet. Draw a giveaway to start tracking them here."
        />
      </div>
      <div class="panel">
        <RecordTable
          label="Giveaways"
          records={list}
          columns={definitionColumns}
          empty="Create a giveaway to get started."
          actions={actions}
        />
      </div>
      {editing && (
        <GiveawayEditor
          gw={editing}
          onChange={(change) => records.edit(change)}
          onCancel={() => records.close()}
          onSave={() => records.save()}
        />
      )}
    </section>
  );
}

interface EditorProps {
  gw: Giveaway;
  onChange(change: Partial<Giveaway>): void;
  onCancel(): void;
  onSave(): Promise<unknown>;
}

// No "enabled" field: the record's value goes back as it came.
function GiveawayEditor({ gw, onChange, onCancel, onSave }: EditorProps) {
  return (
    <EditorDialog kind="giveaway" isNew={gw.id === ''} onCancel={onCancel} onSave={onSave}>
      <TextField label="Title" value={gw.title} onInput={(title) => onChange({ title })} />
      <TextField
        label="Prize"
        placeholder="Steam key, merch, etc."
        value={gw.prize}
        onInput={(prize) => onChange({ prize })}
      />
      <div class="grid-2">
        <TextField
          label="Entry command"
          value={gw.entryCommand}
          onInput={(entryCommand) => onChange({ entryCommand })}
        />
        <TextField
          label="Draw command (mods)"
          value={gw.drawCommand}
          onInput={(drawCommand) => onChange({ drawCommand })}
        />
      </div>
      <div class="grid-2">
        <NumberField
          label="Auto-draw after (minutes, blank = manual)"
          value={gw.durationMins}
          min={0}
          parse={durationFromText}
          onValue={(durationMins) => onChange({ durationMins })}
        />
        <NumberField
          label="Number of winners"
          value={gw.winnerCount}
          min={1}
          parse={(text) => wholeNumber(text, NUMBER_RULES.winnerCount)}
          onValue={(n) => onChange({ winnerCount: n ?? 1 })}
        />
      </div>
      <div class="grid-2">
        <ChoiceField
          label="Eligibility"
          value={gw.eligibility}
          choices={ELIGIBILITY_CHOICES}
          onChoose={(eligibility) => onChange({ eligibility })}
        />
        <ChoiceField
          label="Confirm entries in chat"
          value={gw.confirmEntry}
          choices={CONFIRM_ENTRY_CHOICES}
          onChoose={(confirmEntry) => onChange({ confirmEntry })}
        />
      </div>
      <TextField
        label="Winner message — ${winner}, ${prize}, ${entries}"
        value={gw.announceTemplate}
        multiline
        onInput={(announceTemplate) => onChange({ announceTemplate })}
      />
      <CheckField
        label="Exclude mods from entering"
        checked={gw.excludeMods}
        onChange={(excludeMods) => onChange({ excludeMods })}
      />
    </EditorDialog>
  );
}
