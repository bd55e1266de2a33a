import { formatRelative, ROLE_LABELS } from "@orvane/shared";
import { useWindowVirtualizer } from "@tanstack/react-virtual";
import { rangeWithFocus } from "../../components/rangeWithFocus.ts";
import { useRef, useState, type FocusEvent } from "react";
import { useListPlace } from "../../components/useListPlace.ts";
import type { StudioUser } from "../../state/store/team.ts";
import { changeRefusal, removalRefusal, type TeamMember } from "./teamRules.ts";

export interface PeopleTableProps {
  people: readonly StudioUser[];
  actor: TeamMember | null;
  working: boolean;
  onReset: (person: StudioUser) => void;
  onToggleActive: (person: StudioUser) => void;
  onRemove: (person: StudioUser) => void;
}

/** A row of one line of badges; taller rows are measured as they are drawn. */
const ROW_ESTIMATE = 58;
/** Rows drawn beyond each edge of the window, so the next row the Tab key reaches already exists. */
const OVERSCAN_ROWS = 6;

const UNCHOSEN_PASSWORD_TIP =
  "This account is still on the password that was set for it. The app asks them to choose their own the first time they sign in.";

/**
 * Everybody who may sign in, drawn only near the window: a company's whole staff costs the page
 * what a screenful does. The columns have fixed widths, so a row drawn as the list scrolls never
 * moves them. The row holding the focus is always drawn and rows keep document order, so the
 * Tab key walks the table as it reads; the gaps left by rows not drawn are spacer rows.
 */
export function PeopleTable({ people, actor, working, onReset, onToggleActive, onRemove }: PeopleTableProps) {
  const table = useRef<HTMLTableElement>(null);
  const { margin } = useListPlace(table);
  const [focusedRow, setFocusedRow] = useState<number | null>(null);
  const virtualizer = useWindowVirtualizer<HTMLTableRowElement>({
    count: people.length,
    estimateSize: () => ROW_ESTIMATE,
    overscan: OVERSCAN_ROWS,
    scrollMargin: margin,
    getItemKey: (index) => people[index]!.id,
    rangeExtractor: rangeWithFocus(focusedRow),
  });

  function onFocus(event: FocusEvent<HTMLTableSectionElement>) {
    const row = (event.target as Element).closest<HTMLElement>("tr[data-index]");
    if (row) setFocusedRow(Number(row.dataset.index));
  }

  function onBlur(event: FocusEvent<HTMLTableSectionElement>) {
    if (event.relatedTarget instanceof Node && event.currentTarget.contains(event.relatedTarget)) return;
    setFocusedRow(null);
  }

  const drawn = virtualizer.getVirtualItems();
  const top = virtualizer.options.scrollMargin;
  const rows = [];
  let drawnTo = top;
  for (const row of drawn) {
    if (row.start > drawnTo) rows.push(<Spacer key={`gap-${row.index}`} height={row.start - drawnTo} />);
    const person = people[row.index]!;
    rows.push(
      <PersonRow
        key={row.key}
        ref={virtualizer.measureElement}
        index={row.index}
        person={person}
        actor={actor}
        working={working}
        onReset={onReset}
        onToggleActive={onToggleActive}
        onRemove={onRemove}
      />,
    );
    drawnTo = row.end;
  }
  const totalEnd = top + virtualizer.getTotalSize();
  if (totalEnd > drawnTo) rows.push(<Spacer key="gap-end" height={totalEnd - drawnTo} />);

  return (
    <section className="panel team-card" aria-labelledby="team-people-title">
      <h2 id="team-people-title">People</h2>
      <table ref={table} className="team-table" aria-rowcount={people.length + 1}>
        <colgroup>
          <col />
          <col className="team-table__col--role" />
          <col className="team-table__col--seen" />
          <col className="team-table__col--actions" />
        </colgroup>
        <thead>
          <tr aria-rowindex={1}>
            <th scope="col">Person</th>
            <th scope="col">Role</th>
            <th scope="col">Last signed in</th>
            <th scope="col">
              <span className="visually-hidden">Actions</span>
            </th>
          </tr>
        </thead>
        <tbody onFocus={onFocus} onBlur={onBlur}>
          {rows}
        </tbody>
      </table>
    </section>
  );
}

function Spacer({ height }: { height: number }) {
  return (
    <tr className="team-table__gap" aria-hidden="true" style={{ height }}>
      <td colSpan={4} />
    </tr>
  );
}

interface PersonRowProps extends Omit<PeopleTableProps, "people"> {
  ref: (row: HTMLTableRowElement | null) => void;
  index: number;
  person: StudioUser;
}

function PersonRow({ ref, index, person, actor, working, onReset, onToggleActive, onRemove }: PersonRowProps) {
  const change = changeRefusal(actor, person);
  const removal = removalRefusal(actor, person);
  return (
    <tr
      ref={ref}
      data-index={index}
      aria-rowindex={index + 2}
      className={person.active ? undefined : "team-table__row--disabled"}
      aria-label={person.name}
    >
      <td>
        <div className="team-table__name">{person.name}</div>
        <div className="faint">{person.email}</div>
      </td>
      <td>
        <div className="team-table__badges">
          <span className={person.role === "super_admin" ? "badge team-badge--plain" : "badge team-badge--muted"}>
            {ROLE_LABELS[person.role]}
          </span>
          {!person.active && <span className="badge badge--danger">disabled</span>}
          {person.mustChangePassword && (
            <span className="badge badge--warn" title={UNCHOSEN_PASSWORD_TIP}>
              has not chosen a password
            </span>
          )}
        </div>
      </td>
      <td className="faint">{formatRelative(person.lastLoginAt)}</td>
      <td>
        <div className="team-table__actions">
          <button
            type="button"
            className="btn btn--secondary btn--tiny"
            disabled={change !== null}
            title={change ?? `Give ${person.name} a new password and sign out their devices`}
            onClick={() => onReset(person)}
          >
            Reset password
          </button>
          <button
            type="button"
            className={person.active ? "btn btn--secondary btn--tiny" : "btn btn--primary btn--tiny"}
            disabled={change !== null}
            title={change ?? `${person.active ? "Disable" : "Enable"} ${person.name}`}
            onClick={() => onToggleActive(person)}
          >
            {person.active ? "Disable" : "Enable"}
          </button>
          <button
            type="button"
            className="btn btn--danger btn--tiny"
            disabled={removal !== null || working}
            title={
              removal ??
              `Remove ${person.name} from the workspace. Their account and every laptop it is signed in on go; the work they made stays in the catalogue.`
            }
            onClick={() => onRemove(person)}
          >
            Remove
          </button>
        </div>
      </td>
    </tr>
  );
}
