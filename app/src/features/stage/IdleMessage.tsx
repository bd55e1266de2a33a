import type { CSSProperties } from "react";
import type { StageState } from "../../platform/types.ts";

export interface IdleLines {
  first: string;
  second: string;
}

/**
 * What the Stage window says when black alone would be ambiguous: nothing sent, an item sent
 * without a file, or a file that would not draw. Null when the asset is on screen.
 */
export function idleLines(state: StageState, assetError: string | null): IdleLines | null {
  if (state.blank || !state.url) {
    if (state.title) {
      return {
        first: `Waiting for ${state.title}…`,
        second: "This window has the item but no file it can draw yet — if this stays up, the file never arrived.",
      };
    }
    return {
      first: "Nothing on the Stage yet.",
      second: "Press Present in the main window. This is the window to share.",
    };
  }
  if (assetError !== null) {
    return {
      first: `${state.title ?? "That item"} did not load.`,
      second: `${assetError} Present it again, or check on this laptop that the download finished.`,
    };
  }
  return null;
}

// Styled on the element itself so that an idle window depends on no style sheet having loaded;
// fixed above the Stage so that the Stage's own positioned black can never cover it.
const LAYER: CSSProperties = {
  position: "fixed",
  inset: 0,
  zIndex: 20,
  display: "flex",
  flexDirection: "column",
  alignItems: "center",
  justifyContent: "center",
  gap: 6,
  padding: 24,
  background: "#000",
  textAlign: "center",
  pointerEvents: "none",
  font: '14px/1.5 system-ui, -apple-system, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif',
};
const FIRST: CSSProperties = { margin: 0, fontSize: 15, color: "rgba(229, 239, 255, 0.72)" };
const SECOND: CSSProperties = { margin: 0, fontSize: 13, color: "rgba(229, 239, 255, 0.45)" };

export function IdleMessage({ lines }: { lines: IdleLines }) {
  return (
    <div role="status" style={LAYER}>
      <p style={FIRST}>{lines.first}</p>
      <p style={SECOND}>{lines.second}</p>
    </div>
  );
}
