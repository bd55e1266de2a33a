import type { ManifestItem } from "@orvane/shared";

export interface CurrentItemProps {
  item: ManifestItem | null;
  outdated: boolean;
  deckPage: number;
  deckPageCount: number;
  onDeckPage: (page: number) => void;
}

/** What the rep needs before speaking to it: its cues, its caveats and which version it is. */
export function CurrentItem({ item, outdated, deckPage, deckPageCount, onDeckPage }: CurrentItemProps) {
  if (!item) return <p className="faint">Nothing on stage.</p>;
  const { showWhen, avoidWhen } = item.tags.signals;
  return (
    <section className="cockpit-current" aria-label="On stage">
      <div className="cockpit-current__title-row">
        <h2 className="cockpit-current__title">{item.title}</h2>
        {outdated && <span className="presenter-badge presenter-badge--warn">outdated</span>}
      </div>
      {showWhen && <p className="cockpit-current__signal">Show when: {showWhen}</p>}
      {avoidWhen && <p className="cockpit-current__signal cockpit-current__signal--avoid">Avoid when: {avoidWhen}</p>}
      <p className="cockpit-current__version faint mono">
        v{item.versionNo} · {item.changelog}
      </p>
      {item.kind === "deck" && deckPageCount > 1 && (
        <div className="deck-pager">
          <button
            type="button"
            className="btn btn--secondary btn--tiny"
            disabled={deckPage <= 1}
            onClick={() => onDeckPage(Math.max(1, deckPage - 1))}
          >
            ‹ Page
          </button>
          <span className="mono">
            {deckPage} / {deckPageCount}
          </span>
          <button
            type="button"
            className="btn btn--secondary btn--tiny"
            disabled={deckPage >= deckPageCount}
            onClick={() => onDeckPage(Math.min(deckPageCount, deckPage + 1))}
          >
            Page ›
          </button>
        </div>
      )}
    </section>
  );
}
