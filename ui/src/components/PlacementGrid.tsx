import { useRef, useState } from 'preact/hooks';

import { cellAt, GRID_COLS, GRID_ROWS, inPlacement, spanCells, type Cell, type Placement } from '../state/media';

import './PlacementGrid.css';

interface Props {
  placement: Placement;
  onChange(placement: Placement): void;
  label: string; // the grid's accessible name
}

// The 16 × 9 overlay grid. Pressing the pointer takes the cell under it as the anchor; while it moves the
// rectangle from the anchor to the current cell is lit; releasing it hands that rectangle on. A click gives
// one cell.
export function PlacementGrid({ placement, onChange, label }: Props) {
  const area = useRef<HTMLDivElement>(null);
  // The anchor lives in a ref: a quick click's release may come before the page has drawn its press.
  const anchor = useRef<Cell | null>(null);
  const [dragged, setDragged] = useState<Placement | null>(null);

  const cellOf = (e: PointerEvent) => {
    const r = area.current!.getBoundingClientRect();
    return cellAt(e.clientX, e.clientY, { left: r.left, top: r.top, width: r.width, height: r.height });
  };
  const shown = dragged ?? placement;
  const cells = [];
  for (let row = 0; row < GRID_ROWS; row++) {
    for (let col = 0; col < GRID_COLS; col++) {
      cells.push(<div key={`${col}-${row}`} class={inPlacement(col, row, shown) ? 'grid-cell lit' : 'grid-cell'} />);
    }
  }
  return (
    <div
      ref={area}
      class="placement-grid"
      role="group"
      aria-label={label}
      onPointerDown={(e) => {
        if (e.button !== 0) return;
        e.preventDefault();
        const cell = cellOf(e);
        e.currentTarget.setPointerCapture(e.pointerId);
        anchor.current = cell;
        setDragged(spanCells(cell, cell));
      }}
      onPointerMove={(e) => {
        if (anchor.current) setDragged(spanCells(anchor.current, cellOf(e)));
      }}
      onPointerUp={(e) => {
        if (!anchor.current) return;
        const rect = spanCells(anchor.current, cellOf(e));
        anchor.current = null;
        setDragged(null);
        onChange(rect);
      }}
      onPointerCancel={() => {
        anchor.current = null;
        setDragged(null);
      }}
    >
      {cells}
    </div>
  );
}
