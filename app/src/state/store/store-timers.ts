import type { StoreCore } from "./core.ts";

/** A sleep whose pending timers are cleared when the store ends, so no check outlives its window. */
export function disposableSleep(core: StoreCore): (ms: number) => Promise<void> {
  const timers = new Set<ReturnType<typeof setTimeout>>();
  core.onDispose(() => {
    for (const timer of timers) clearTimeout(timer);
    timers.clear();
  });
  return (ms) =>
    new Promise((resolve) => {
      const timer = setTimeout(() => {
        timers.delete(timer);
        resolve();
      }, ms);
      timers.add(timer);
    });
}
