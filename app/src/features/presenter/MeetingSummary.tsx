import { formatClock } from "@orvane/shared";
import { useState } from "react";
import type { MeetingEntry, MeetingRecord } from "../../state/meeting-record.ts";
import { useAppSelector, usePresenterStore } from "../../state/store/react.ts";

const clock = (ms: number): string => formatClock(ms / 1000);

/** Against the plan: over in the danger colour with by how much; nothing to compare with, nothing said. */
function Against({ shownMs, budgetMs }: { shownMs: number; budgetMs: number }) {
  if (budgetMs <= 0) return <span className="faint">no plan</span>;
  const overMs = shownMs - budgetMs;
  return (
    <span className={overMs > 0 ? "meeting__over" : "faint"}>
      {clock(budgetMs)}
      {overMs >= 1000 && ` · +${clock(overMs)} over`}
    </span>
  );
}

function EntryRows({ entry }: { entry: MeetingEntry }) {
  return (
    <>
      <tr>
        <th scope="row" className="meeting__entry">
          <span className="mono faint">{String(entry.position + 1).padStart(2, "0")}</span> {entry.title}
        </th>
        <td className="mono">{clock(entry.shownMs)}</td>
        <td className="mono">
          <Against shownMs={entry.shownMs} budgetMs={entry.budgetMs} />
        </td>
      </tr>
      {entry.pages.map((page) => (
        <tr key={page.page} className="meeting__page">
          <th scope="row">page {page.page}</th>
          <td className="mono">{clock(page.shownMs)}</td>
          <td className="mono">
            <Against shownMs={page.shownMs} budgetMs={page.budgetMs} />
          </td>
        </tr>
      ))}
    </>
  );
}

const when = (meeting: MeetingRecord): string =>
  new Date(meeting.startedAt).toLocaleString(undefined, { dateStyle: "medium", timeStyle: "short" });

/**
 * After Stop: how long each entry and each deck page was on the Stage against the plan, for the
 * rep alone, with the person's earlier meetings a click away.
 */
export function MeetingSummary() {
  const store = usePresenterStore();
  const open = useAppSelector((state) => state.meetingSummaryOpen);
  const meetings = useAppSelector((state) => state.meetings);
  const [chosen, setChosen] = useState(0);
  const meeting = meetings[chosen] ?? meetings[0];
  if (!open || !meeting) return null;
  const close = () => {
    setChosen(0);
    store.closeMeetingSummary();
  };
  const shownMs = meeting.entries.reduce((sum, entry) => sum + entry.shownMs, 0);
  const budgetMs = meeting.entries.reduce((sum, entry) => sum + entry.budgetMs, 0);
  return (
    <section
      className="meeting panel"
      role="dialog"
      aria-label="The meeting in numbers"
      onKeyDown={(event) => {
        if (event.key === "Escape") close();
      }}
    >
      <header className="meeting__head">
        <strong>The meeting in numbers</strong>
        <span className="faint">{when(meeting)}</span>
        <button type="button" className="btn btn--ghost" onClick={close} autoFocus>
          Close
        </button>
      </header>
      <table className="meeting__table">
        <thead>
          <tr>
            <th scope="col">On the Stage</th>
            <th scope="col">Shown</th>
            <th scope="col">Planned</th>
          </tr>
        </thead>
        <tbody>
          {meeting.entries.map((entry) => (
            <EntryRows key={`${entry.position}-${entry.itemId}`} entry={entry} />
          ))}
        </tbody>
        <tfoot>
          <tr>
            <th scope="row">Altogether</th>
            <td className="mono">{clock(shownMs)}</td>
            <td className="mono">
              <Against shownMs={shownMs} budgetMs={budgetMs} />
            </td>
          </tr>
        </tfoot>
      </table>
      {meetings.length > 1 && (
        <nav className="meeting__earlier" aria-label="Earlier meetings">
          {meetings.map((kept, at) => (
            <button
              key={kept.startedAt}
              type="button"
              className="btn btn--ghost btn--tiny"
              aria-current={at === chosen ? "true" : undefined}
              onClick={() => setChosen(at)}
            >
              {when(kept)}
            </button>
          ))}
        </nav>
      )}
    </section>
  );
}
