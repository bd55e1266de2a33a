import { useEffect, useState } from "react";

const RELATIVE_TIME_TICK_MS = 30_000;

/** The time, redrawn every half minute while `ticking`, so "5m ago" does not stand still. */
export function useNow(ticking: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!ticking) return;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), RELATIVE_TIME_TICK_MS);
    return () => clearInterval(timer);
  }, [ticking]);
  return now;
}
