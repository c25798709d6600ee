import { useCallback, useEffect, useMemo, useState } from 'preact/hooks';

import {
  deleteAutomation,
  getStatus,
  listAutomations,
  listMedia,
  testAutomation,
  upsertAutomation,
} from '../api/commands';
import { errorText } from '../api/errors';
import { onEvent } from '../api/events';
import { messageDialog } from '../api/platform';
import type { Automation, BotStatus, MediaClip } from '../api/records';
import { Button } from '../components/Button';
import { EditorDialog } from '../components/EditorDialog';
import { TextField } from '../components/Field';
import { ChoiceField, type ChoiceOption } from '../components/FormFields';
import { OverlayStrip } from '../components/OverlayStrip';
import { PageHead } from '../components/PageHead';
import { RecordTable, RowActions, type Column } from '../components/RecordTable';
import {
  ACTION_CHOICES,
  adPanelLine,
  ENABLED_CHOICES,
  newAutomation,
  payloadLabel,
  testTooltip,
  thenCell,
  TRIGGER_CHOICES,
  withAction,
} from '../state/automations';
import { coalesced } from '../state/coalesce';
import { clipChoiceLabel } from '../state/records';
import { useRecordList } from '../state/useRecordList';

import './pages.css';

const services = { list: listAutomations, upsert: upsertAutomation, remove: deleteAutomation };

export function AutomationsPage() {
  const [{ list, editing }, records] = useRecordList<Automation>(services);
  const [clips, setClips] = useState<MediaClip[]>([]);
  const [status, setStatus] = useState<BotStatus | null>(null);

  useEffect(() => {
    let alive = true;
    // Failing loads of clips or status count as none.
    listMedia().then(
      (media) => alive && setClips(media),
      () => undefined,
    );
    const readStatus = () =>
      getStatus().then(
        (s) => alive && setStatus(s),
        () => undefined,
      );
    void readStatus();
    const unlisten = onEvent('status-changed', coalesced(readStatus));
    return () => {
      alive = false;
      unlisten();
    };
  }, []);

  const adLine = adPanelLine(list, status);
  // Made again only when the clips change, so that a render of the page draws no row again.
  const columns = useMemo<Column<Automation>[]>(
    () => [
      {
        title: 'Name',
        cell: (a) => (
          <span class="name-with-badge">
            <strong>{a.name}</strong>{' '}
            <span class={a.enabled ? 'badge' : 'badge badge-off'}>{a.enabled ? 'On' : 'Off'}</span>
          </span>
        ),
      },
      { title: 'When', cell: (a) => a.triggerType, width: 'short' },
      { title: 'Then', cell: (a) => thenCell(a, clips), width: 'wide' },
    ],
    [clips],
  );
  const actions = useCallback(
    (a: Automation) => (
      <RowActions onEdit={() => records.open(a)} onDelete={() => void records.remove(a.id)}>
        <Button
          variant="ghost"
          small
          disabled={!a.enabled}
          title={testTooltip(a.enabled)}
          onClick={() => void runTest(a)}
        >
          Test
        </Button>
      </RowActions>
    ),
    [records],
  );

  return (
    <section class="page">
      <PageHead
        title="Automations"
        description="When something happens → chat, toggle a timer/command, or play media in OBS."
        actions={<Button onClick={() => records.open(newAutomation())}>New automation</Button>}
      />
      <OverlayStrip />
      {adLine !== null && (
        <div class="panel ad-panel">
          <h2>Ad break listener</h2>
          <p class="muted">{adLine}</p>
        </div>
      )}
      <div class="panel">
        <RecordTable
          label="Automations"
          records={list}
          columns={columns}
          empty="No automations yet."
          actions={actions}
        />
      </div>
      {editing && (
        <AutomationEditor
          auto={editing}
          clips={clips}
          onChange={(change) => records.edit(change)}
          onCancel={() => records.close()}
          onSave={() => records.save()}
        />
      )}
    </section>
  );
}

// "Test": a failure is shown in a native message dialog.
async function runTest(auto: Automation) {
  try {
    await testAutomation(auto.id);
  } catch (error) {
    await messageDialog(errorText(error)).catch(() => undefined);
  }
}

interface EditorProps {
  auto: Automation;
  clips: readonly MediaClip[];
  onChange(change: Partial<Automation>): void;
  onCancel(): void;
  onSave(): Promise<unknown>;
}

function AutomationEditor({ auto, clips, onChange, onCancel, onSave }: EditorProps) {
  const clipChoices: ChoiceOption<string>[] = [
    { label: 'Select a clip…', value: '' },
    ...clips.map((clip) => ({ label: clipChoiceLabel(clip), value: clip.id })),
  ];
  const label = payloadLabel(auto.actionType);
  return (
    <EditorDialog kind="automation" isNew={auto.id === ''} onCancel={onCancel} onSave={onSave}>
      <TextField label="Name" value={auto.name} onInput={(name) => onChange({ name })} />
      <ChoiceField
        label="When"
        value={auto.triggerType}
        choices={TRIGGER_CHOICES}
        onChoose={(triggerType) => onChange({ triggerType })}
      />
      <ChoiceField
        label="Then"
        value={auto.actionType}
        choices={ACTION_CHOICES}
        onChoose={(actionType) => {
          const changed = withAction(auto, actionType, clips);
          onChange({ actionType: changed.actionType, actionPayload: changed.actionPayload });
        }}
      />
      {auto.actionType === 'play_media' ? (
        <ChoiceField
          label={label}
          value={auto.actionPayload}
          choices={clipChoices}
          onChoose={(actionPayload) => onChange({ actionPayload })}
          hint={clips.length === 0 ? 'Add clips under Media first, then pick one here.' : undefined}
        />
      ) : (
        <TextField
          label={label}
          value={auto.actionPayload}
          multiline
          onInput={(actionPayload) => onChange({ actionPayload })}
        />
      )}
      <ChoiceField
        label="Enabled"
        value={auto.enabled}
        choices={ENABLED_CHOICES}
        onChoose={(enabled) => onChange({ enabled })}
      />
    </EditorDialog>
  );
}
