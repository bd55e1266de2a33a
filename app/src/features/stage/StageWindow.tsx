import { useCallback, useEffect, useRef, useState } from "react";
import { clampPage, pageForArrival } from "../../lib/deck/layout.ts";
import { emptyStageState, type StageState } from "../../platform/types.ts";
import { usePresenterStore } from "../../state/store/react.ts";
import { IdleMessage, idleLines } from "./IdleMessage.tsx";
import { Stage } from "./Stage.tsx";

const BACK_KEYS = new Set(["ArrowLeft", "PageUp"]);
const FORWARD_KEYS = new Set(["ArrowRight", "PageDown"]);

const ignore = () => undefined;

/**
 * The whole content of the shared window: draws what the main window broadcasts, pages a deck
 * from this window's keyboard and tells the cockpit where the client is reading.
 */
export function StageWindow() {
  const { platform } = usePresenterStore();
  const [state, setState] = useState<StageState>(emptyStageState);
  const [assetError, setAssetError] = useState<string | null>(null);
  // Bumped to draw the Stage afresh, so a file that failed is read again rather than remembered.
  const [attempt, setAttempt] = useState(0);

  // The key handlers and the broadcast handler read these, not the render's values: a second
  // key press or announcement can arrive before React has drawn the first. The loaded page count
  // and the player flag are read only by the keys, so they never need a redraw.
  const current = useRef<StageState>(emptyStageState);
  const loadedPages = useRef(0);
  const failed = useRef(false);
  const player = useRef(false);
  // The shell opens this window fullscreen; its answer is the authority, this is its mirror.
  const fullscreen = useRef(true);

  const announcePage = useCallback(
    (page: number) => {
      if (current.current.deckPage === page) return;
      const next = { ...current.current, deckPage: page };
      current.current = next;
      setState(next);
      platform.broadcastStage(next).catch(ignore);
    },
    [platform],
  );

  const takeAssetError = useCallback((message: string | null) => {
    failed.current = message !== null;
    setAssetError(message);
  }, []);

  const takePageCount = useCallback((count: number) => {
    loadedPages.current = count;
  }, []);

  const takePlayerOpen = useCallback((open: boolean) => {
    player.current = open;
  }, []);

  useEffect(() => {
    const unsubscribe = platform.onStageState((incoming) => {
      const shown = current.current;
      // A page number belongs to the deck it was counted on.
      const next = { ...incoming, deckPage: pageForArrival(incoming, shown.itemId) };
      if (next.url !== shown.url) {
        takeAssetError(null);
        loadedPages.current = 0;
      } else if (failed.current && next.url) {
        // The rep presented the same file again, which the message asks for: it may be there now.
        takeAssetError(null);
        setAttempt((count) => count + 1);
      }
      current.current = next;
      setState(next);
    });
    // This window may open after something is already on screen, so it asks rather than waits.
    platform.requestStageState().catch(ignore);
    // Without this the shell cannot tell "nothing to show" from "page never loaded".
    platform.stageMounted().catch(ignore);
    // A window that cannot go fullscreen is still a usable Stage.
    platform.setStageFullscreen(true).catch(ignore);

    // A menu looks untidy on a shared screen and can reveal a file path.
    const suppressMenu = (event: MouseEvent) => event.preventDefault();
    window.addEventListener("contextmenu", suppressMenu);
    return () => {
      unsubscribe();
      window.removeEventListener("contextmenu", suppressMenu);
    };
  }, [platform, takeAssetError]);

  useEffect(() => {
    function turnPage(event: KeyboardEvent) {
      const shown = current.current;
      if (shown.kind !== "deck" || shown.blank || !shown.url) return;
      if (player.current) return;
      // Modified arrows are the cockpit's system-wide keys; Shift scrolls sideways.
      if (event.shiftKey || event.ctrlKey || event.metaKey || event.altKey) return;
      const step = BACK_KEYS.has(event.key) ? -1 : FORWARD_KEYS.has(event.key) ? 1 : 0;
      if (step === 0) return;
      const count = shown.pageCount ?? loadedPages.current;
      const requested = shown.deckPage + step;
      const target = count > 0 ? clampPage(requested, count) : Math.max(1, requested);
      if (target === shown.deckPage) return;
      // The deck is a scroll container and would otherwise move a second time.
      event.preventDefault();
      announcePage(target);
    }

    function setFullscreen(value: boolean) {
      fullscreen.current = value;
      platform.setStageFullscreen(value).catch(() => {
        // Refused: the window stayed as it was, so the next F11 must ask for the same change again.
        if (fullscreen.current === value) fullscreen.current = !value;
      });
    }

    function fullscreenKeys(event: KeyboardEvent) {
      if (event.key === "Escape") {
        // Escape belongs to an open link player; it never blanks or stops anything here.
        if (player.current) return;
        setFullscreen(false);
      } else if (event.key === "F11") {
        event.preventDefault();
        setFullscreen(!fullscreen.current);
      }
    }

    window.addEventListener("keydown", turnPage);
    window.addEventListener("keydown", fullscreenKeys);
    return () => {
      window.removeEventListener("keydown", turnPage);
      window.removeEventListener("keydown", fullscreenKeys);
    };
  }, [platform, announcePage]);

  const lines = idleLines(state, assetError);
  return (
    <main className="stage-window">
      <Stage
        key={attempt}
        state={state}
        deckPage={state.deckPage}
        onPageCount={takePageCount}
        onPageChange={announcePage}
        onPlayerOpen={takePlayerOpen}
        onAssetError={takeAssetError}
        zoomed={false}
        onToggleZoom={ignore}
      />
      {lines && <IdleMessage lines={lines} />}
    </main>
  );
}
