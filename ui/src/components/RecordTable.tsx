import { Component, type ComponentChildren, type RefObject } from 'preact';
import { useCallback, useRef } from 'preact/hooks';

import { sameFields, useShownRows } from '../state/rows';
import { Button } from './Button';

import './RecordTable.css';

export interface Column<T> {
  title: string;
  cell(record: T): ComponentChildren;
  // "narrow" keeps the column as small as its content, on one line (switches, counts, fixed words);
  // "short" is a text column of short stored words, as wide as its words up to a cap;
  // "wide" gives a text column the larger share. Text columns wrap long words.
  width?: 'narrow' | 'short' | 'wide';
}

interface Props<T extends { id: string }> {
  records: readonly T[] | null;
  // The same array from one render to the next (a constant, or made with useMemo from what the cells show),
  // as `actions` is the same function: a row is drawn again only when its record, the columns or the actions
  // changed.
  columns: readonly Column<T>[];
  // Shown instead of the table while the list is empty (or not loaded yet).
  empty: ComponentChildren;
  // The buttons at the end of each row.
  actions?(record: T): ComponentChildren;
  label: string; // the table's accessible name
}

// A record page's table: one row per record, its cells, then its actions. A long list shows its first rows
// with the page and the rest over the next frames.
export function RecordTable<T extends { id: string }>({ records, columns, empty, actions, label }: Props<T>) {
  const wrap = useRef<HTMLDivElement>(null);
  const drawRow = useCallback(
    (r: T) => (
      <tr>
        {columns.map((c) => (
          <td key={c.title} class={c.width ? `col-${c.width}` : undefined}>
            {c.width === 'narrow' ? c.cell(r) : <div class="cell-text">{c.cell(r)}</div>}
          </td>
        ))}
        {actions && (
          <td class="col-actions">
            <div class="row-actions">{actions(r)}</div>
          </td>
        )}
      </tr>
    ),
    [columns, actions],
  );
  if (!records || records.length === 0) return <p class="muted empty-state">{empty}</p>;
  return (
    <div class="record-table-wrap" ref={wrap}>
      <table class="record-table" aria-label={label}>
        <thead>
          <tr>
            {columns.map((c) => (
              <th key={c.title} class={c.width ? `col-${c.width}` : undefined} scope="col">
                {c.title}
              </th>
            ))}
            {actions && (
              <th class="col-actions" scope="col">
                <span class="visually-hidden">Actions</span>
              </th>
            )}
          </tr>
        </thead>
        <tbody>
          <ListRows items={records} draw={drawRow} holder={wrap} />
        </tbody>
      </table>
    </div>
  );
}

interface ListRowsProps<T extends { id: string }> {
  items: readonly T[];
  // The same function from one render to the next unless rows are to be drawn differently.
  draw(item: T): ComponentChildren;
  // The element around the rows, which keeps the whole list's height while rows are still to come.
  holder: RefObject<HTMLElement | null>;
}

// The rows of a list (a table's body, a list's items): the first with the page and the rest a slice per
// frame, each row drawn again only when its record's values or the drawing changed.
export function ListRows<T extends { id: string }>({ items, draw, holder }: ListRowsProps<T>) {
  const shown = useShownRows(items.length, holder);
  return <KeptRows items={items} count={shown} draw={draw} />;
}

interface KeptRowsProps<T extends { id: string }> {
  items: readonly T[];
  draw(item: T): ComponentChildren;
  count: number; // the first `count` items are drawn
}

// Rows go in groups, so that a slice added to a long list makes new vnodes for the groups and its own rows,
// not for every row shown.
const GROUP_ROWS = 100;

// Drawn again only when the list, how many of it are shown or the drawing changed: typing in a record's
// editor does not touch the list under it.
class KeptRows<T extends { id: string }> extends Component<KeptRowsProps<T>> {
  shouldComponentUpdate(next: KeptRowsProps<T>): boolean {
    const p = this.props;
    return next.items !== p.items || next.count !== p.count || next.draw !== p.draw;
  }

  render({ items, count, draw }: KeptRowsProps<T>) {
    const groups: ComponentChildren[] = [];
    const end = Math.min(count, items.length);
    for (let from = 0; from < end; from += GROUP_ROWS)
      groups.push(
        <RowGroup key={from} items={items} from={from} to={Math.min(end, from + GROUP_ROWS)} draw={draw} />,
      );
    return groups;
  }
}

interface RowGroupProps<T extends { id: string }> {
  items: readonly T[];
  from: number;
  to: number;
  draw(item: T): ComponentChildren;
}

class RowGroup<T extends { id: string }> extends Component<RowGroupProps<T>> {
  shouldComponentUpdate(next: RowGroupProps<T>): boolean {
    const p = this.props;
    return next.items !== p.items || next.from !== p.from || next.to !== p.to || next.draw !== p.draw;
  }

  render({ items, from, to, draw }: RowGroupProps<T>) {
    const rows: ComponentChildren[] = [];
    for (let i = from; i < to; ++i) rows.push(<KeptRow key={items[i].id} item={items[i]} draw={draw} />);
    return rows;
  }
}

interface KeptRowProps<T> {
  item: T;
  draw(item: T): ComponentChildren;
}

// One row, drawn again only when its record's values or the drawing changed: a switch flipped in one row
// draws that row alone.
class KeptRow<T extends object> extends Component<KeptRowProps<T>> {
  shouldComponentUpdate(next: KeptRowProps<T>): boolean {
    return next.draw !== this.props.draw || !sameFields(next.item, this.props.item);
  }

  render({ item, draw }: KeptRowProps<T>) {
    return draw(item);
  }
}

interface RowActionsProps {
  onEdit(): void;
  onCopy?(): void;
  onDelete(): void;
  // Buttons before "Edit" (the giveaways' "Start").
  children?: ComponentChildren;
}

// "Edit", "Copy" (where the page has it) and "Delete" at the end of a row.
export function RowActions({ onEdit, onCopy, onDelete, children }: RowActionsProps) {
  return (
    <>
      {children}
      <Button variant="ghost" small onClick={onEdit}>
        Edit
      </Button>
      {onCopy && (
        <Button variant="ghost" small onClick={onCopy}>
          Copy
        </Button>
      )}
      <Button variant="danger" small onClick={onDelete}>
        Delete
      </Button>
    </>
  );
}

// A cell's main text in bold, and a muted line under it.
export function TwoLines({ main, sub }: { main: ComponentChildren; sub: ComponentChildren }) {
  return (
    <>
      <strong class="cell-main">{main}</strong>
      <div class="muted cell-sub">{sub}</div>
    </>
  );
}
