import { useCallback, useEffect, useMemo, useState } from 'preact/hooks';

import { deleteCommand, listCommands, listMedia, upsertCommand } from '../api/commands';
import type { ChatCommand, MediaClip } from '../api/records';
import { Button } from '../components/Button';
import { EditorDialog } from '../components/EditorDialog';
import { TextField } from '../components/Field';
import { ChoiceField, NumberField, SwitchField, type ChoiceOption } from '../components/FormFields';
import { OverlayStrip } from '../components/OverlayStrip';
import { PageHead } from '../components/PageHead';
import { RecordTable, RowActions, type Column } from '../components/RecordTable';
import { Switch, SWITCH_WIDTH } from '../components/Switch';
import { wholeNumber } from '../state/numbers';
import {
  clipChoiceLabel,
  copyCommand,
  mediaCell,
  newCommand,
  NUMBER_RULES,
  PERMISSION_CHOICES,
  textOrDash,
} from '../state/records';
import { useRecordList } from '../state/useRecordList';

import './pages.css';

const services = { list: listCommands, upsert: upsertCommand, remove: deleteCommand };

export function CommandsPage() {
  const [{ list, editing }, records] = useRecordList<ChatCommand>(services);
  const [clips, setClips] = useState<MediaClip[]>([]);

  useEffect(() => {
    let alive = true;
    // A failing list_media counts as no clips.
    listMedia().then(
      (media) => alive && setClips(media),
      () => undefined,
    );
    return () => {
      alive = false;
    };
  }, []);

  // Made again only when the clips change, so that a render of the page draws no row again.
  const columns = useMemo<Column<ChatCommand>[]>(
    () => [
      { title: 'Command', cell: (c) => <strong>!{c.name}</strong> },
      { title: 'Response', cell: (c) => textOrDash(c.response), width: 'wide' },
      { title: 'Media', cell: (c) => mediaCell(c.mediaId, clips) },
      { title: 'Who', cell: (c) => c.permission, width: 'short', fit: '6.5em' }, // up to "broadcaster"
      {
        title: 'On',
        width: 'narrow',
        fit: SWITCH_WIDTH,
        cell: (c) => (
          <Switch checked={c.enabled} label={`Toggle !${c.name}`} onChange={(on) => void records.toggle(c, on)} />
        ),
      },
    ],
    [clips, records],
  );
  const actions = useCallback(
    (c: ChatCommand) => (
      <RowActions
        onEdit={() => records.open(c)}
        onCopy={() => records.open(copyCommand(c))}
        onDelete={() => void records.remove(c.id)}
      />
    ),
    [records],
  );

  return (
    <section class="page">
      <PageHead
        title="Commands"
        description="Chat triggers like !discord — reply in chat and/or play media in OBS."
        actions={<Button onClick={() => records.open(newCommand())}>New command</Button>}
      />
      <OverlayStrip />
      <div class="panel">
        <RecordTable
          label="Commands"
          records={list}
          columns={columns}
          empty="No commands yet. Add one or import from StreamElements in Settings."
          actions={actions}
        />
      </div>
      {editing && (
        <CommandEditor
          cmd={editing}
          clips={clips}
          onChange={(change) => records.edit(change)}
          onCancel={() => records.close()}
          onSave={() => records.save()}
        />
      )}
    </section>
  );
}

interface EditorProps {
  cmd: ChatCommand;
  clips: readonly MediaClip[];
  onChange(change: Partial<ChatCommand>): void;
  onCancel(): void;
  onSave(): Promise<unknown>;
}

function CommandEditor({ cmd, clips, onChange, onCancel, onSave }: EditorProps) {
  const mediaChoices: ChoiceOption<string | null>[] = [
    { label: 'None', value: null },
    ...clips.map((clip) => ({ label: clipChoiceLabel(clip), value: clip.id })),
  ];
  const cooldown = (text: string) => wholeNumber(text, NUMBER_RULES.cooldown);
  return (
    <EditorDialog kind="command" isNew={cmd.id === ''} onCancel={onCancel} onSave={onSave}>
      <TextField label="Name (without !)" value={cmd.name} onInput={(name) => onChange({ name })} />
      <TextField label="Aliases (comma-separated)" value={cmd.aliases} onInput={(aliases) => onChange({ aliases })} />
      <TextField
        label="Chat response — use ${user}, ${channel} (optional if media is set)"
        value={cmd.response}
        multiline
        onInput={(response) => onChange({ response })}
      />
      <ChoiceField
        label="Play media in OBS"
        value={cmd.mediaId === '' ? null : cmd.mediaId}
        choices={mediaChoices}
        onChoose={(mediaId) => onChange({ mediaId })}
        hint={clips.length === 0 ? 'Add clips under Media first, then pick one here.' : undefined}
      />
      <div class="grid-2">
        <ChoiceField
          label="Permission"
          value={cmd.permission}
          choices={PERMISSION_CHOICES}
          onChoose={(permission) => onChange({ permission })}
        />
        <SwitchField label="Enabled" checked={cmd.enabled} onChange={(enabled) => onChange({ enabled })} />
      </div>
      <div class="grid-2">
        <NumberField
          label="Global cooldown (sec)"
          value={cmd.globalCooldown}
          min={0}
          parse={cooldown}
          onValue={(n) => onChange({ globalCooldown: n ?? 0 })}
        />
        <NumberField
          label="User cooldown (sec)"
          value={cmd.userCooldown}
          min={0}
          parse={cooldown}
          onValue={(n) => onChange({ userCooldown: n ?? 0 })}
        />
      </div>
    </EditorDialog>
  );
}
