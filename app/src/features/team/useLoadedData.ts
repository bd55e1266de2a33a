import { useCallback, useEffect, useRef, useState } from "react";

export interface LoadedData<T> {
  data: T | null;
  error: string | null;
  busy: boolean;
  reload: () => Promise<void>;
}

/**
 * Data a screen reads from the server: loaded once when the screen shows and again on every
 * explicit reload, never on a redraw. A failed reload keeps what was shown and says why.
 */
export function useLoadedData<T>(load: () => Promise<T>, fallback: string): LoadedData<T> {
  const [data, setData] = useState<T | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(true);
  // The latest loader and sentence, so a caller's fresh closure on each redraw never retriggers a load.
  const latest = useRef({ load, fallback });
  latest.current = { load, fallback };
  const shown = useRef(true);

  const reload = useCallback(async () => {
    setBusy(true);
    try {
      const answer = await latest.current.load();
      if (!shown.current) return;
      setData(answer);
      setError(null);
    } catch (failure) {
      if (!shown.current) return;
      setError(failure instanceof Error && failure.message ? failure.message : latest.current.fallback);
    } finally {
      if (shown.current) setBusy(false);
    }
  }, []);

  useEffect(() => {
    shown.current = true;
    void reload();
    return () => {
      shown.current = false;
    };
  }, [reload]);

  return { data, error, busy, reload };
}
