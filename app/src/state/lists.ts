/** Moves the entry at `index` by `delta` places; out-of-range moves leave an unchanged copy (no wrap-around). */
export function moveWithin<T>(list: readonly T[], index: number, delta: number): T[] {
  const target = index + delta;
  const copy = [...list];
  if (index < 0 || index >= list.length || target < 0 || target >= list.length) return copy;
  const [entry] = copy.splice(index, 1) as [T];
  copy.splice(target, 0, entry);
  return copy;
}

/** Moves the entry at `from` so that it ends up at `to`, clamped to the list's ends. */
export function moveTo<T>(list: readonly T[], from: number, to: number): T[] {
  const copy = [...list];
  if (from < 0 || from >= list.length) return copy;
  const target = Math.min(Math.max(to, 0), list.length - 1);
  if (target === from) return copy;
  const [entry] = copy.splice(from, 1) as [T];
  copy.splice(target, 0, entry);
  return copy;
}
