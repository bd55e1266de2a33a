import { useState } from "react";
import type { BoardList, BoardRow } from "./boardLists.ts";
import { INITIAL_ROWS, hiddenRows, nextReveal, visibleRows } from "./reveal.ts";

export interface ListCardProps {
  list: BoardList;
  onRow: (row: BoardRow) => void;
}

/**
 * A list of things nobody has dealt with. The count beside the title is the message, so the tail
 * of a long list is never hidden behind a sentence; rows are a list rather than a table, so a long
 * file name wraps inside the card instead of widening it.
 */
export function ListCard({ list, onRow }: ListCardProps) {
  const [revealed, setRevealed] = useState(INITIAL_ROWS);
  const total = list.rows.length;
  const hidden = hiddenRows(total, revealed);
  const more = nextReveal(total, revealed);

  return (
    <section className="panel list-card" aria-label={list.title}>
      <h3 className="list-card__title">
        {list.title}
        {total > 0 && <span className="badge badge--warn">{total}</span>}
      </h3>
      <p className="faint">{list.hint}</p>
      {total === 0 ? (
        <p className="dim">{list.empty}</p>
      ) : (
        <ul className="list-card__rows">
          {list.rows.slice(0, visibleRows(total, revealed)).map((row, index) => (
            <ListCardRow key={`${index}:${row.key}`} row={row} onRow={onRow} />
          ))}
        </ul>
      )}
      {hidden > 0 && (
        <p className="list-card__more">
          <button type="button" className="btn btn--secondary btn--tiny" onClick={() => setRevealed(visibleRows(total, revealed) + more)}>
            See {more} more
          </button>
          <span className="faint">{hidden} still hidden</span>
        </p>
      )}
    </section>
  );
}

function ListCardRow({ row, onRow }: { row: BoardRow; onRow: (row: BoardRow) => void }) {
  if (!row.action) {
    return (
      <li className="list-card__row">
        <span className="list-card__label">{row.label}</span>
        <span className="list-card__meta faint">{row.meta}</span>
      </li>
    );
  }
  // The whole row answers a click; its label is the real button, so the keyboard reaches it, and
  // a click on the label is handled there once rather than again by the row.
  return (
    <li className="list-card__row list-card__row--action" onClick={() => onRow(row)}>
      <button
        type="button"
        className="list-card__label"
        onClick={(event) => {
          event.stopPropagation();
          onRow(row);
        }}
      >
        {row.label}
      </button>
      <span className="list-card__meta faint">{row.meta}</span>
      <span className="badge list-card__badge">{row.action.kind === "judge" ? "Judge" : "Open"}</span>
    </li>
  );
}
