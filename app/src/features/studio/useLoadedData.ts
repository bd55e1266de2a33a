import { useCallback, useEffect, useRef, useState } from "react";
import { messageOf } from "../../state/store/core.ts";

export interface LoadedData<T> {
  data: T | null;
  error: string | null;
  busy: boolean;
  reload: () => void;
}

/**
 * An answer from the server, loaded once when the view mounts and again on every `reload`, never
 * on a redraw: the loader is read through a ref, so one re-created on each render cannot start a
 * request loop. A reload keeps the previous answer on screen; a failure keeps it too and records
 * the message. An answer that arrives after the view is gone, or after a newer request, is dropped.
 */
export function useLoadedData<T>(load: () => Promise<T>, fallback: string): LoadedData<T> {
  const [state, setState] = useState<{ data: T | null; error: string | null; busy: boolean }>({
    data: null,
    error: null,
    busy: true,
  });
  const loader = useRef({ load, fallback });
  loader.current = { load, fallback };
  const latest = useRef(0);
  const [requests, setRequests] = useState(0);

  useEffect(() => {
    const request = ++latest.current;
    setState((current) => (current.busy ? current : { ...current, busy: true }));
    const { load: run, fallback: sentence } = loader.current;
    run().then(
      (data) => {
        if (latest.current === request) setState({ data, error: null, busy: false });
      },
      (failure: unknown) => {
        if (latest.current === request) setState((current) => ({ ...current, error: messageOf(failure, sentence), busy: false }));
      },
    );
    return () => {
      // A newer request, or the view going away, makes this answer stale.
      if (latest.current === request) latest.current += 1;
    };
  }, [requests]);

  const reload = useCallback(() => setRequests((count) => count + 1), []);
  return { ...state, reload };
}
