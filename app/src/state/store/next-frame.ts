/** How long a window that draws nothing (a hidden one) is given before the work runs anyway. */
const UNDRAWN_WAIT_MS = 500;

/**
 * Resolves once the window has drawn its next frame, or a moment later where none is drawn; at
 * once where nothing draws frames at all. Work the rep need not wait for runs behind what they see.
 */
export function afterNextFrame(): Promise<void> {
  if (typeof requestAnimationFrame !== "function") return Promise.resolve();
  return new Promise((resolve) => {
    const late = setTimeout(resolve, UNDRAWN_WAIT_MS);
    // The second callback runs once the frame begun by the first has been drawn.
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        clearTimeout(late);
        resolve();
      }),
    );
  });
}
