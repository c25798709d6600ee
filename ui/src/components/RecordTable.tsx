import { Component, type ComponentChildren, type RefObject } from 'preact';
import { useCallback, useLayoutEffect, useMemo, useRef } from 'preact/hooks';

import { sameFields, useShownRows } from '../state/rows';
import { Button } from './Button';

import './RecordTable.css';

export interface Column<T> {
  title: string;
  cell(record: T): ComponentChildren;
  // "narrow" is a column of one small thing per row on one line (a switch, a count, a few letters), "short"
  // a text column of short stored words; both are `fit` wide. "wide" gives a text column the larger share.
  // Text columns share what is left and wrap long words.
  width?: 'narrow' | 'short' | 'wide';
  // A narrow or short column's width (a CSS length): its content's and its title's in the usual case,
  // content wider than this wraps. Rows are laid out one by one, so a column cannot follow its widest cell.
  fit?: string;
}

// Each row lays out its cells on its own, and no column's width depends on what a cell holds, so every row
// comes out with the same columns and adding rows to a list of thousands costs what the new rows cost (WebKit
// went over every row of a table again at each addition). A narrow or short column is its fit wide; text
// columns share what is left, a wide one twice as much, and never get narrower than 7em, so that short words
// stay whole. A width holds the cell's padding, 12px on each side. The cells are a flex box rather than a grid
// on the same tracks: a grid cost WebKit about 5 KB more in each row.
export const FIT = { narrow: '4.5em', short: '7.5em' } as const;

// The width of a narrow or short column's cells; null for a text column, which takes its share.
export function columnWidth({ width, fit }: Pick<Column<unknown>, 'width' | 'fit'>): string | null {
  return width === 'narrow' || width === 'short' ? `calc(${fit ?? FIT[width]} + 24px)` : null;
}

// A cell's class and style for its column.
function cellProps(column: Pick<Column<unknown>, 'width' | 'fit'>) {
  const width = columnWidth(column);
  return { class: column.width && `col-${column.width}`, style: width === null ? undefined : { width } };
}

interface Props<T extends { id: string }> {
  records: readonly T[] | null;
  // The same array from one render to the next (a constant, or made with useMemo from what the cells show),
  // as `actions` is the same function: a row is drawn again only when its record, the columns or the actions
  // changed.
  columns: readonly Column<T>[];
  // Shown instead of the table while the list is empty (or not loaded yet).
  empty: ComponentChildren;
  // The buttons at the end of each row, the same ones in every row.
  actions?(record: T): ComponentChildren;
  label: string; // the table's accessible name
}

// A record page's table: one row per record, its cells, then its actions. A table to assistive technology
// (its roles) and a column of blocks to layout. A long list shows its first rows with the page and the rest
// over the next frames.
export function RecordTable<T extends { id: string }>({ records, columns, empty, actions, label }: Props<T>) {
  const head = useRef<HTMLDivElement>(null);
  const body = useRef<HTMLDivElement>(null);
  const cells = useMemo(() => columns.map(cellProps), [columns]);
  const drawRow = useCallback(
    (r: T) => (
      <div role="row" class="record-row">
        <div class="record-cells">
          {columns.map((c, i) => (
            <div role="cell" key={c.title} {...cells[i]}>
              {c.cell(r)}
            </div>
          ))}
          {actions && (
            <div role="cell" class="col-actions">
              <div class="row-actions">{actions(r)}</div>
            </div>
          )}
        </div>
      </div>
    ),
    [columns, cells, actions],
  );
  const shown = records !== null && records.length > 0;
  useHeadingFollowsActions(head, body, shown && actions !== undefined, records);
  if (!shown) return <p class="muted empty-state">{empty}</p>;
  return (
    <div class="record-table-wrap">
      <div class="record-table" role="table" aria-label={label}>
        <div role="rowgroup">
          <div role="row" class="record-cells record-head" ref={head}>
            {columns.map((c, i) => (
              <div role="columnheader" key={c.title} {...cells[i]}>
                <span class="column-title">{c.title}</span>
              </div>
            ))}
            {actions && (
              <div role="columnheader" class="col-actions">
                <span class="visually-hidden">Actions</span>
              </div>
            )}
          </div>
        </div>
        <div role="rowgroup" class="record-body" ref={body}>
          <ListRows items={records} draw={drawRow} holder={body} />
        </div>
      </div>
    </div>
  );
}

// The actions' cell is as wide as its buttons, which are the same in every row, so the text columns of every
// row come out the same. The heading row has no buttons: its actions' cell takes the width of the first
// row's, again whenever that changes (the web fonts arriving).
function useHeadingFollowsActions(
  head: RefObject<HTMLElement | null>,
  body: RefObject<HTMLElement | null>,
  active: boolean,
  records: unknown,
) {
  useLayoutEffect(() => {
    const heading = head.current;
    const cell = body.current?.querySelector('.col-actions');
    if (!active || !heading || !cell) return;
    const follow = () => heading.style.setProperty('--actions-width', `${cell.getBoundingClientRect().width}px`);
    follow();
    const observer = new ResizeObserver(follow);
    observer.observe(cell);
    return () => observer.disconnect();
  }, [head, body, active, records]);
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

// Rows go in blocks of this many. A slice added to a long list makes new vnodes for the blocks and its own
// rows, not for every row shown; and WebKit, which goes over every child of the block that rows are added
// to, goes over the blocks and the last block's rows rather than over every row.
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
    return <div class="row-group">{rows}</div>;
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
