import type { ComponentChildren } from 'preact';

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
  columns: readonly Column<T>[];
  // Shown instead of the table while the list is empty (or not loaded yet).
  empty: ComponentChildren;
  // The buttons at the end of each row.
  actions?(record: T): ComponentChildren;
  label: string; // the table's accessible name
}

// A record page's table: one row per record, its cells, then its actions.
export function RecordTable<T extends { id: string }>({ records, columns, empty, actions, label }: Props<T>) {
  if (!records || records.length === 0) return <p class="muted empty-state">{empty}</p>;
  return (
    <div class="record-table-wrap">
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
          {records.map((r) => (
            <tr key={r.id}>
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
          ))}
        </tbody>
      </table>
    </div>
  );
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
