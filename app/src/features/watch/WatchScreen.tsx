import { humanize, type ManifestItem } from "@orvane/shared";
import { useEffect, useRef, useState } from "react";
import { Icon } from "../../components/Icon.tsx";
import { useCover } from "../../components/media/useCover.ts";
import { RelatedCard } from "../../components/media/RelatedCard.tsx";
import { type LibraryRow } from "../../state/selectors/library.ts";
import { plannedSet } from "../../state/selectors/plan.ts";
import { useAppSelector, usePresenterStore } from "../../state/store/react.ts";
import { canPresent, copyNotice, scoreMeters, watchFacts } from "./watchFacts.ts";

export interface WatchScreenProps {
  row: LibraryRow;
  related: readonly LibraryRow[];
  onBack: () => void;
  onOpen: (itemId: string) => void;
}

/** One item, opened: rehearse it here, decide, then present it. */
export function WatchScreen(props: WatchScreenProps) {
  const { item, blob } = props.row;
  // The preview and the rating highlight start again with every item, kind and stored file.
  return <OpenedItem key={`${item.itemId}\n${item.kind}\n${blob?.handle ?? ""}`} {...props} />;
}

type Rating = 1 | -1;

function OpenedItem({ row, related, onBack, onOpen }: WatchScreenProps) {
  const store = usePresenterStore();
  const { item, blob, playability } = row;
  const cover = useCover(item);
  const queued = useAppSelector((state) => plannedSet(state.planned).has(item.itemId));
  const [preview, setPreview] = useState<string | null>(null);
  const [rating, setRating] = useState<Rating | null>(null);
  const top = useRef<HTMLDivElement>(null);
  const heading = useRef<HTMLHeadingElement>(null);

  // A card low in a scrolled grid must not open the item half-way down its page. The card that
  // had the focus is gone with the grid, so the focus starts at the item's name.
  useEffect(() => {
    top.current?.scrollIntoView?.({ block: "start" });
    heading.current?.focus({ preventScroll: true });
  }, []);

  useEffect(() => {
    // A deck is rehearsed on the Stage, never opened here.
    if (!blob || item.kind === "deck") return;
    let shown = true;
    store.platform.resolveUrl(blob).then(
      (url) => {
        if (shown) setPreview(url);
      },
      // The cover stands in: a local copy that cannot be previewed is not news a rep can act on.
      () => undefined,
    );
    return () => {
      shown = false;
    };
  }, [store, blob, item.kind]);

  function rate(value: Rating) {
    if (rating === value) {
      setRating(null);
      store.withdrawRating(item.itemId);
    } else {
      setRating(value);
      store.rate(item.itemId, value);
    }
  }

  const presentable = canPresent(playability);
  const notice = copyNotice(playability);

  return (
    <div className="watch" ref={top}>
      <section className="watch__main" aria-label={item.title}>
        <button type="button" className="btn btn--ghost watch__back" onClick={onBack}>
          <Icon name="back" size={18} />
          Back to the library
        </button>
        <div className="watch__player">
          <Player item={item} preview={preview} cover={cover} />
        </div>
        <div className="watch__head">
          <h1 ref={heading} className="watch__title" tabIndex={-1}>{item.title}</h1>
          <p className="dim watch__facts">{watchFacts(item)}</p>
        </div>
        <div className="watch__actions">
          <button
            type="button"
            className="btn btn--primary"
            disabled={!presentable}
            title={presentable ? "Open the stage window and show this" : "Still arriving on this laptop"}
            onClick={() => void store.presentSelection()}
          >
            <Icon name="play" size={18} />
            Present
          </button>
          <button
            type="button"
            className={queued ? "btn btn--primary" : "btn btn--secondary"}
            aria-pressed={queued}
            title={queued ? "Take this out of your run of show" : "Add to your run of show, in the order you are going to show it"}
            onClick={() => void store.togglePlanItem(item.itemId)}
          >
            <Icon name={queued ? "check" : "plus"} size={18} />
            {queued ? "Queued" : "Queue"}
          </button>
          <span className="watch__rating">
            <button
              type="button"
              className="icon-btn watch__thumb"
              aria-label="Thumbs up"
              aria-pressed={rating === 1}
              title="This landed well. Feeds future suggestions."
              onClick={() => rate(1)}
            >
              <Icon name="thumbUp" size={20} />
            </button>
            <button
              type="button"
              className="icon-btn watch__thumb"
              aria-label="Thumbs down"
              aria-pressed={rating === -1}
              title="This did not land. Feeds future suggestions."
              onClick={() => rate(-1)}
            >
              <Icon name="thumbDown" size={20} />
            </button>
          </span>
        </div>
        {notice && (
          <p className={playability === "stale" ? "banner banner--warn" : "banner banner--info"} role="status">
            {notice}
          </p>
        )}
        <div className="watch__box">
          {item.summary && <p>{item.summary}</p>}
          <p className="faint">
            Changed in v{item.versionNo}: {item.changelog}
          </p>
        </div>
        <Cues item={item} />
        <HowItLands item={item} />
      </section>
      <aside className="watch__aside" aria-label="Keep going">
        <h2>Keep going</h2>
        {related.length === 0 ? (
          <p className="dim">Nothing else in the catalogue resembles this one yet.</p>
        ) : (
          <ul className="watch__related">
            {related.map((other) => (
              <li key={other.item.itemId}>
                <RelatedCard row={other} onSelect={() => onOpen(other.item.itemId)} />
              </li>
            ))}
          </ul>
        )}
      </aside>
    </div>
  );
}

function Player({ item, preview, cover }: { item: ManifestItem; preview: string | null; cover: string | null }) {
  if (preview && item.kind === "video") {
    return <video className="watch__media" src={preview} controls playsInline preload="metadata" aria-label={item.title} />;
  }
  if (preview && item.kind === "image") return <img className="watch__media" src={preview} alt={item.title} />;
  if (cover) return <img className="watch__media" src={cover} alt="" />;
  return (
    <div className="watch__placeholder">
      <span className="cover__kind">{item.kind.toUpperCase()}</span>
      <span className="faint">{item.kind === "deck" ? "No cover yet" : "Nothing to preview"}</span>
    </div>
  );
}

function Cues({ item }: { item: ManifestItem }) {
  const { showWhen, avoidWhen } = item.tags.signals;
  if (!showWhen && !avoidWhen) return null;
  return (
    <section className="watch__cues">
      {showWhen && (
        <div className="cue">
          <h3 className="cue__label">Show it when</h3>
          <p>{showWhen}</p>
        </div>
      )}
      {avoidWhen && (
        <div className="cue cue--warn">
          <h3 className="cue__label">Put it away when</h3>
          <p>{avoidWhen}</p>
        </div>
      )}
    </section>
  );
}

const PIPS = [1, 2, 3, 4, 5];

function HowItLands({ item }: { item: ManifestItem }) {
  const meters = scoreMeters(item);
  const { audienceFit, answersObjection } = item.tags.signals;
  return (
    <section className="watch__lands" aria-labelledby="how-it-lands">
      <h2 id="how-it-lands">How it lands</h2>
      <p className="faint">Somebody&apos;s judgement, not a machine score.</p>
      {meters.length === 0 ? (
        <p className="dim">Nobody has judged this one yet, so guided mode cannot use it. It still presents fine.</p>
      ) : (
        <ul className="meters">
          {meters.map((meter) => (
            <li key={meter.key} className="meter" title={meter.help}>
              <span className="meter__label">{meter.label}</span>
              <span className="meter__pips" role="img" aria-label={`${meter.value} of 5`}>
                {PIPS.map((pip) => (
                  <span key={pip} className={pip <= meter.value ? "pip pip--on" : "pip"} />
                ))}
              </span>
            </li>
          ))}
        </ul>
      )}
      {(audienceFit.length > 0 || answersObjection.length > 0) && (
        <ul className="watch__tags">
          {audienceFit.map((audience) => (
            <li key={`a:${audience}`} className="tag">
              {humanize(audience)}
            </li>
          ))}
          {answersObjection.map((objection) => (
            <li key={`o:${objection}`} className="tag">
              Answers: {humanize(objection)}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
