/**
 * Resolves once the window has drawn its next frame, or a moment later where none is drawn (a
 * hidden window, a test without a page), so work the rep need not wait for runs behind what they see.
 */
/** How long a window that draws nothing is given before the work runs anyway. */
export const UNDRAWN_WAIT_MS = 500;

export function afterNextFrame(): Promise<void> {
  return new Promise((resolve) => {
    const late = setTimeout(resolve, UNDRAWN_WAIT_MS);
    if (typeof requestAnimationFrame !== "function") return;
    // The second callback runs once the frame begun by the first has been drawn.
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        clearTimeout(late);
        resolve();
      }),
    );
  });
}
