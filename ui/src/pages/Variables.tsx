import { useCallback } from 'preact/hooks';

import { deleteVariable, listVariables, upsertVariable } from '../api/commands';
import type { CustomVariable } from '../api/records';
import { Button } from '../components/Button';
import { EditorDialog } from '../components/EditorDialog';
import { TextField } from '../components/Field';
import { PageHead } from '../components/PageHead';
import { RecordTable, RowActions, type Column } from '../components/RecordTable';
import { newVariable, variableToken } from '../state/records';
import { useRecordList } from '../state/useRecordList';

import './pages.css';

const services = { list: listVariables, upsert: upsertVariable, remove: deleteVariable };

const columns: Column<CustomVariable>[] = [
  { title: 'Name', cell: (v) => <strong>{variableToken(v.name)}</strong> },
  { title: 'Value', cell: (v) => v.value, width: 'wide' },
];

export function VariablesPage() {
  // Variables have no deep link: nothing in the activity log names one.
  const [{ list, editing }, records] = useRecordList<CustomVariable>(services, { deepLink: false });
  const actions = useCallback(
    (v: CustomVariable) => <RowActions onEdit={() => records.open(v)} onDelete={() => void records.remove(v.id)} />,
    [records],
  );

  return (
    <section class="page">
      <PageHead
        title="Variables"
        description={
          <>
            Named values for commands, timers, and automations — use <code>{'${name}'}</code> in messages.
          </>
        }
        actions={<Button onClick={() => records.open(newVariable())}>New variable</Button>}
      />
      <div class="panel">
        <RecordTable
          label="Variables"
          records={list}
          columns={columns}
          empty="No variables yet. Add one or import from StreamElements in Settings."
          actions={actions}
        />
      </div>
      {editing && (
        <EditorDialog
          kind="variable"
          isNew={editing.id === ''}
          onCancel={() => records.close()}
          onSave={() => records.save()}
        >
          <TextField
            label="Name (letters used inside ${…})"
            placeholder="e.g. discord"
            value={editing.name}
            onInput={(name) => records.edit({ name })}
          />
          <TextField
            label="Value"
            placeholder="Text inserted wherever the variable is used"
            multiline
            value={editing.value}
            onInput={(value) => records.edit({ value })}
          />
          <p class="field-hint">Example: set name discord, then use {'${discord}'} in a command response.</p>
        </EditorDialog>
      )}
    </section>
  );
}
