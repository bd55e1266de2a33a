import { formatDurationMs, formatRelative, type ItemKind } from "@orvane/shared";
import { useCallback, useEffect, useState } from "react";
import { Icon } from "../../../components/Icon.tsx";
import { useAppSelector, usePresenterStore } from "../../../state/store/react.ts";
import type { StudioBoard } from "../../../state/store/studio.ts";
import { JudgeDialog } from "../judge/JudgeDialog.tsx";
import { boardFigures, failedUploadWarning } from "./boardFigures.ts";
import { boardLists, type BoardRow } from "./boardLists.ts";
import { ListCard } from "./ListCard.tsx";
import { ErrorBanner } from "../../../components/ErrorBanner.tsx";

export interface AttentionBoardProps {
  /** Asks for an item to be opened in the editor. */
  onOpenItem: (itemId: string) => void;
  /** Changes each time the editor closes: whatever a row was about may just have been fixed. */
  returns: number;
}

interface Judging {
  itemId: string;
  title: string;
  kind: ItemKind;
}

/** What reps can see, what waits on somebody's judgement, and what still has to be converted. */
export function AttentionBoard({ onOpenItem, returns }: AttentionBoardProps) {
  const store = usePresenterStore();
  const email = useAppSelector((state) => state.user?.email ?? "");
  const board = useAppSelector((state) => state.studio.board);
  const { loadBoard } = store.studio;
  const reload = useCallback(() => void loadBoard(), [loadBoard]);
  const [judging, setJudging] = useState<Judging | null>(null);
  const closeJudging = useCallback(() => setJudging(null), []);

  // Read on arrival and again each time the editor closes: whatever a row was about may just have been fixed.
  useEffect(reload, [returns, reload]);

  function act(row: BoardRow) {
    if (row.action?.kind === "judge") setJudging({ itemId: row.action.itemId, title: row.action.title, kind: row.action.itemKind });
    else if (row.action?.kind === "open") onOpenItem(row.action.itemId);
  }

  if (board.error) {
    return (
      <ErrorBanner message={board.error} />
    );
  }
  if (!board.data) return board.busy ? <p className="loading-hint">Reading the catalogue…</p> : null;

  return (
    <div className="studio-board">
      <header className="studio-head">
        <div>
          <h1>Needs attention</h1>
          <p className="dim">
            What reps can see right now, what is waiting on somebody’s judgement, and what still has to be converted
            before it is usable.
          </p>
        </div>
        <div className="studio-head__actions">
          <button type="button" className="btn btn--secondary" onClick={() => void store.syncNow()}>
            <Icon name="sync" size={16} />
            Sync this laptop
          </button>
          <button type="button" className="btn btn--secondary" disabled={board.busy} onClick={reload}>
            {board.busy ? "Refreshing…" : "Refresh"}
          </button>
        </div>
      </header>
      <BoardBody board={board.data} email={email} onRow={act} />
      {judging && (
        <JudgeDialog
          itemId={judging.itemId}
          title={judging.title}
          kind={judging.kind}
          onClose={closeJudging}
          onJudged={reload}
        />
      )}
    </div>
  );
}

function BoardBody({ board, email, onRow }: { board: StudioBoard; email: string; onRow: (row: BoardRow) => void }) {
  const warning = failedUploadWarning(board);
  return (
    <>
      <ErrorBanner message={warning} />
      <ul className="studio-figures" aria-label="The catalogue in numbers">
        {boardFigures(board).map((figure) => (
          <li key={figure.label} className="panel studio-figure">
            <span className="eyebrow">{figure.label}</span>
            <span className={figure.warn ? "studio-figure__value studio-figure__value--warn" : "studio-figure__value"}>
              {figure.value}
            </span>
            <span className="faint">{figure.note}</span>
          </li>
        ))}
      </ul>
      <div className="studio-lists">
        {boardLists(board).map((list) => (
          <ListCard key={list.title} list={list} onRow={onRow} />
        ))}
      </div>
      <section className="panel list-card" aria-label="What reps actually watch">
        <h3 className="list-card__title">What reps actually watch</h3>
        <p className="faint">The first real evidence about which work is worth keeping. It beats any internal opinion, including ours.</p>
        {board.mostShown.length === 0 ? (
          <p className="dim">No presentations recorded yet. This fills in as reps present from this app.</p>
        ) : (
          <table className="studio-watched">
            <tbody>
              {board.mostShown.map((entry) => (
                <tr key={entry.itemId}>
                  <td>{entry.title}</td>
                  <td className="mono">{entry.shows}×</td>
                  <td className="mono">{formatDurationMs(entry.avgDwellMs)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </section>
      <p className="faint studio-closing">
        Catalogue revision {board.revision} · last published {formatRelative(board.lastPublishAt)} · signed in as {email}
      </p>
    </>
  );
}
