// "StreamElements Import": a ZIP made by the export site, its preview, the choice of items and the import.

import type { ComponentChildren } from 'preact';

import { SE_ACCOUNT_CHANNELS, SE_EXPORT_SITE, SE_EXPORT_SITE_NAME } from '../../api/links';
import type { CollisionMode, SePreview } from '../../api/records';
import { Button } from '../../components/Button';
import { ChoiceField } from '../../components/FormFields';
import { CollapsibleSection } from '../../components/CollapsibleSection';
import { ExternalLink } from '../../components/ExternalLink';
import { openHttps } from '../../api/platform';
import type { SeChoice, SeImportController, SeKind } from '../../state/seImport';
import { useSeImport } from '../../state/useSettings';

const COLLISION_CHOICES: { label: string; value: CollisionMode }[] = [
  { label: 'Skip', value: 'skip' },
  { label: 'Overwrite', value: 'overwrite' },
];

export function ImportSection() {
  const [s, c] = useSeImport();
  return (
    <CollapsibleSection
      title="StreamElements Import"
      summary={`Import commands, timers, variables, and chat-alert automations from a ZIP made with ${SE_EXPORT_SITE_NAME}.`}
    >
      <div class="row">
        <Button variant="ghost" onClick={() => void openHttps(SE_EXPORT_SITE)}>
          Open {SE_EXPORT_SITE_NAME}
        </Button>
        <Button variant="accent" onClick={() => void c.chooseZip()}>
          Choose ZIP
        </Button>
      </div>
      {s.error !== null && (
        <p class="error" role="alert">
          {s.error}
        </p>
      )}
      {s.message !== null && <p class="success">{s.message}</p>}
      {s.preview ? (
        <PreviewChoice preview={s.preview} chosen={s.chosen} collision={s.collision} c={c} />
      ) : (
        <HowTo />
      )}
    </CollapsibleSection>
  );
}

function HowTo() {
  const site = <ExternalLink href={SE_EXPORT_SITE}>{SE_EXPORT_SITE_NAME}</ExternalLink>;
  return (
    <div class="stack">
      <p class="muted">
        StreamElements doesn’t offer a built-in download for bot config. Use {site} to create a ZIP, then import it
        here.
      </p>
      <ol class="steps">
        <li>Open {site}.</li>
        <li>
          Connect your StreamElements account, or paste your JWT from{' '}
          <ExternalLink href={SE_ACCOUNT_CHANNELS}>Account → Channels</ExternalLink> (Show secrets).
        </li>
        <li>Select Commands, Timers, and Variables (or Bot Config / All).</li>
        <li>Click Export, download the ZIP, then Choose ZIP here.</li>
      </ol>
      <p class="muted small">
        Chat-alert automations (sub, raid, cheer, live) are imported when the ZIP holds module or alert JSON.{' '}
        {SE_EXPORT_SITE_NAME} always includes variables when you select them there. Overlays and loyalty are ignored.
      </p>
    </div>
  );
}

interface PreviewProps {
  preview: SePreview;
  chosen: SeChoice;
  collision: CollisionMode;
  c: SeImportController;
}

function PreviewChoice({ preview, chosen, collision, c }: PreviewProps) {
  const toggle = (kind: SeKind, id: string) => () => c.toggle(kind, id);
  return (
    <div class="stack">
      <div class="row">
        <Button variant="ghost" small onClick={() => c.chooseKind('commands')}>
          All commands
        </Button>
        <Button variant="ghost" small onClick={() => c.chooseKind('timers')}>
          All timers
        </Button>
        <Button variant="ghost" small onClick={() => c.chooseKind('variables')}>
          All variables
        </Button>
        <Button variant="ghost" small onClick={() => c.chooseKind('automations')}>
          All automations
        </Button>
        <Button variant="ghost" small onClick={() => c.chooseNone()}>
          None
        </Button>
      </div>
      <div class="import-actions">
        <ChoiceField
          label="If a command or variable name already exists"
          value={collision}
          choices={COLLISION_CHOICES}
          onChoose={(mode) => c.setCollision(mode)}
        />
        <Button variant="accent" onClick={() => void c.importSelected()}>
          Import selected
        </Button>
      </div>
      <div class="grid-2 import-lists">
        <ItemList title="Commands" count={preview.commands.length}>
          {preview.commands.map((item, i) => (
            <Item key={i} checked={chosen.commands.has(item.id)} onToggle={toggle('commands', item.id)}>
              <strong>!{item.name}</strong>
              <span class="muted">{item.response}</span>
            </Item>
          ))}
        </ItemList>
        <ItemList title="Timers" count={preview.timers.length}>
          {preview.timers.map((item, i) => (
            <Item key={i} checked={chosen.timers.has(item.id)} onToggle={toggle('timers', item.id)}>
              <span>
                <strong>{item.name}</strong> · every {item.interval}m
              </span>
              <span class="muted">{item.message}</span>
            </Item>
          ))}
        </ItemList>
        <ItemList title="Variables" count={preview.variables.length}>
          {preview.variables.map((item, i) => (
            <Item key={i} checked={chosen.variables.has(item.id)} onToggle={toggle('variables', item.id)}>
              <strong>{'${' + item.name + '}'}</strong>
              <span class="muted">{item.value}</span>
            </Item>
          ))}
        </ItemList>
        <ItemList
          title="Automations"
          count={preview.automations.length}
          empty={`No chat-alert modules found in this ZIP. ${SE_EXPORT_SITE_NAME} doesn’t include chat alerts yet — add them under Automations by hand.`}
        >
          {preview.automations.map((item, i) => (
            <Item key={i} checked={chosen.automations.has(item.id)} onToggle={toggle('automations', item.id)}>
              <span>
                <strong>{item.name}</strong> · {item.triggerType}
              </span>
              <span class="muted">{item.actionPayload}</span>
            </Item>
          ))}
        </ItemList>
      </div>
    </div>
  );
}

interface ItemListProps {
  title: string;
  count: number;
  empty?: string;
  children: ComponentChildren;
}

function ItemList({ title, count, empty = 'None in this ZIP.', children }: ItemListProps) {
  const heading = `${title} (${count})`;
  return (
    <div class="import-list" role="group" aria-label={heading}>
      <h3>{heading}</h3>
      <div class="import-items">{count === 0 ? <p class="muted small">{empty}</p> : children}</div>
    </div>
  );
}

interface ItemProps {
  checked: boolean;
  onToggle(): void;
  children: ComponentChildren;
}

// One item: what the export holds is shown as text.
function Item({ checked, onToggle, children }: ItemProps) {
  return (
    <label class="import-item">
      <input type="checkbox" checked={checked} onChange={onToggle} />
      <span class="import-item-text">{children}</span>
    </label>
  );
}
