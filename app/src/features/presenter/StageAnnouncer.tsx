import { selectCurrentItem, selectUpNext } from "../../state/selectors/presenting.ts";
import { useAppSelector } from "../../state/store/react.ts";
import { stageAnnouncement } from "./stageAnnouncement.ts";

/**
 * A polite live region, present from the first drawing so that every later change is read out;
 * the sentence is the slice it reads, so the clock's tick redraws nothing here.
 */
export function StageAnnouncer({ deckPageCount }: { deckPageCount: number }) {
  const sentence = useAppSelector((state) =>
    stageAnnouncement({
      current: selectCurrentItem(state),
      blank: state.presenting.blank,
      deckPage: state.presenting.deckPage,
      deckPageCount,
      next: selectUpNext(state)?.item ?? null,
    }),
  );
  return (
    <p className="visually-hidden" role="status" aria-live="polite" aria-atomic="true">
      {sentence}
    </p>
  );
}
