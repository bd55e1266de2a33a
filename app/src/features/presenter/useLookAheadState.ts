import type { StageState } from "@orvane/shared";
import { useEffect, useState } from "react";
import type { PresenterStore } from "../../state/store/index.ts";

/**
 * The Stage state of the entry the rep looks at, read once per entry (a page of it is only a
 * different `deckPage`); null while it is read.
 */
export function useLookAheadState(store: PresenterStore, index: number | null): StageState | null {
  const [read, setRead] = useState<{ index: number; state: StageState } | null>(null);
  useEffect(() => {
    if (index === null) return;
    let current = true;
    store
      .lookAheadState(index, 1)
      .then((state) => current && setRead({ index, state }))
      // An entry that cannot be read stays "Reading…", and its Show button stays off.
      .catch(() => undefined);
    return () => {
      current = false;
    };
  }, [store, index]);
  return read !== null && read.index === index ? read.state : null;
}
