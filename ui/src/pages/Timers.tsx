import { useCallback, useMemo } from 'preact/hooks';

import { deleteTimer, listTimers, upsertTimer } from '../api/commands';
import type { ChatTimer } from '../api/records';
import { Button } from '../components/Button';
import { EditorDialog } from '../components/EditorDialog';
import { TextField } from '../components/Field';
import { ChoiceField, NumberField, SwitchField } from '../components/FormFields';
import { PageHead } from '../components/PageHead';
import { RecordTable, RowActions, type Column } from '../components/RecordTable';
import { Switch, SWITCH_WIDTH } from '../components/Switch';
import { wholeNumber } from '../state/numbers';
import { copyTimer, LIVE_ONLY_CHOICES, newTimer, NUMBER_RULES } from '../state/records';
import { useRecordList } from '../state/useRecordList';

import './pages.css';

const services = { list: listTimers, upsert: upsertTimer, remove: deleteTimer };

export function TimersPage() {
  const [{ list, editing }, records] = useRecordList<ChatTimer>(services);

  // Made once, so that a render of the page draws no row again.
  const columns = useMemo<Column<ChatTimer>[]>(
    () => [
      { title: 'Name', cell: (t) => <strong>{t.name}</strong> },
      { title: 'Every', cell: (t) => `${t.intervalMins} min`, width: 'narrow' },
      { title: 'Message', cell: (t) => t.message, width: 'wide' },
      {
        title: 'On',
        width: 'narrow',
        fit: SWITCH_WIDTH,
        cell: (t) => (
          <Switch checked={t.enabled} label={`Toggle ${t.name}`} onChange={(on) => void records.toggle(t, on)} />
        ),
      },
    ],
    [records],
  );
  const actions = useCallback(
    (t: ChatTimer) => (
      <RowActions
        onEdit={() => records.open(t)}
        onCopy={() => records.open(copyTimer(t))}
        onDelete={() => void records.remove(t.id)}
      />
    ),
    [records],
  );

  return (
    <section class="page">
      <PageHead
        title="Timers"
        description="Automatic chat messages on an interval."
        actions={<Button onClick={() => records.open(newTimer())}>New timer</Button>}
      />
      <div class="panel">
        <RecordTable
          label="Timers"
          records={list}
          columns={columns}
          empty="No timers yet."
          actions={actions}
        />
      </div>
      {editing && (
        <EditorDialog
          kind="timer"
          isNew={editing.id === ''}
          onCancel={() => records.close()}
          onSave={() => records.save()}
        >
          <TextField label="Name" value={editing.name} onInput={(name) => records.edit({ name })} />
          <TextField
            label="Message"
            value={editing.message}
            multiline
            onInput={(message) => records.edit({ message })}
          />
          <div class="grid-2">
            <NumberField
              label="Interval (minutes)"
              value={editing.intervalMins}
              min={1}
              parse={(text) => wholeNumber(text, NUMBER_RULES.intervalMins)}
              onValue={(n) => records.edit({ intervalMins: n ?? 1 })}
            />
            <NumberField
              label="Min chat lines"
              value={editing.minChatLines}
              min={0}
              parse={(text) => wholeNumber(text, NUMBER_RULES.minChatLines)}
              onValue={(n) => records.edit({ minChatLines: n ?? 0 })}
            />
          </div>
          <div class="grid-2">
            <ChoiceField
              label="Only while live"
              value={editing.liveOnly}
              choices={LIVE_ONLY_CHOICES}
              onChoose={(liveOnly) => records.edit({ liveOnly })}
            />
            <SwitchField
              label="Enabled"
              checked={editing.enabled}
              onChange={(enabled) => records.edit({ enabled })}
            />
          </div>
        </EditorDialog>
      )}
    </section>
  );
}
