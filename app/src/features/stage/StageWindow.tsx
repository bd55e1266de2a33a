import { useEffect, useSyncExternalStore } from "react";
import { SharedWindowContext } from "../../components/sharedWindow.ts";
import { usePresenterStore } from "../../state/store/react.ts";
import { Stage } from "./Stage.tsx";

const BACK_KEYS = new Set(["ArrowLeft", "PageUp"]);
const FORWARD_KEYS = new Set(["ArrowRight", "PageDown"]);

const ignore = () => undefined;

/** A window that covers its whole screen is fullscreen, whoever put it there. */
function coversScreen(): boolean {
  return window.innerWidth >= window.screen.width && window.innerHeight >= window.screen.height;
}

/**
 * The whole content of the shared window: the asset on black and nothing else. What the rep
 * needs to read about it (nothing sent yet, a file that would not draw) goes to the cockpit.
 */
export function StageWindow() {
  const { stageWindow } = usePresenterStore();
  const { state, attempt } = useSyncExternalStore(stageWindow.subscribe, stageWindow.view);

  useEffect(() => {
    const stop = stageWindow.start({ fullscreen: coversScreen() });
    // A menu looks untidy on a shared screen and can reveal a file path.
    const suppressMenu = (event: MouseEvent) => event.preventDefault();
    window.addEventListener("contextmenu", suppressMenu);
    return () => {
      stop();
      window.removeEventListener("contextmenu", suppressMenu);
    };
  }, [stageWindow]);

  useEffect(() => {
    function turnPage(event: KeyboardEvent) {
      // Modified arrows are the cockpit's system-wide keys; Shift scrolls sideways.
      if (event.shiftKey || event.ctrlKey || event.metaKey || event.altKey) return;
      const step = BACK_KEYS.has(event.key) ? -1 : FORWARD_KEYS.has(event.key) ? 1 : 0;
      if (step === 0) return;
      if (stageWindow.turnPage(step)) event.preventDefault();
    }

    function fullscreenKeys(event: KeyboardEvent) {
      if (event.key === "Escape") {
        // Escape belongs to an open link player; it never blanks or stops anything here.
        if (!stageWindow.playerOpen()) stageWindow.leaveFullscreen();
      } else if (event.key === "F11") {
        event.preventDefault();
        stageWindow.toggleFullscreen();
      }
    }

    window.addEventListener("keydown", turnPage);
    window.addEventListener("keydown", fullscreenKeys);
    return () => {
      window.removeEventListener("keydown", turnPage);
      window.removeEventListener("keydown", fullscreenKeys);
    };
  }, [stageWindow]);

  return (
    // No landmark: the shared window holds the content and nothing a screen reader should stop at.
    <div className="stage-window">
      <SharedWindowContext.Provider value={true}>
      <Stage
        key={attempt}
        state={state}
        deckPage={state.deckPage}
        onPageCount={stageWindow.takePageCount}
        onPageChange={stageWindow.announcePage}
        onPlayerOpen={stageWindow.setPlayerOpen}
        onAssetError={stageWindow.takeAssetError}
        onLinkRefused={stageWindow.takeLinkRefusal}
        video={{ commands: stageWindow.onVideoCommand, onReport: stageWindow.takeVideo }}
        zoomed={false}
        onToggleZoom={ignore}
      />
      </SharedWindowContext.Provider>
    </div>
  );
}
