import { actionForPress, bindingsIn } from "@orvane/shared";
import { useEffect } from "react";
import { SharedWindowContext } from "../../components/sharedWindow.ts";
import { useAppSelector, usePresenterStore } from "../../state/store/react.ts";
import { Stage } from "./Stage.tsx";

// Nothing on the shared window lists these: its keys are for whoever sits at it, unannounced.
const STAGE_KEYS = bindingsIn("stage");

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
  const { state, attempt } = useAppSelector((app) => app.stageLink.view);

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
    // Modified keys are not the Stage's: they belong to the cockpit's system-wide keys, and Shift
    // scrolls sideways.
    function onKey(event: KeyboardEvent) {
      switch (actionForPress(STAGE_KEYS, event)) {
        case "stagePageForward":
          if (stageWindow.turnPage(1)) event.preventDefault();
          return;
        case "stagePageBack":
          if (stageWindow.turnPage(-1)) event.preventDefault();
          return;
        case "leaveFullscreen":
          // Escape belongs to an open link player; it never blanks or stops anything here.
          if (!stageWindow.playerOpen()) stageWindow.leaveFullscreen();
          return;
        case "toggleFullscreen":
          event.preventDefault();
          stageWindow.toggleFullscreen();
          return;
      }
    }

    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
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
        onLink={stageWindow.announceLink}
        video={{ commands: stageWindow.onVideoCommand, onReport: stageWindow.takeVideo }}
        pointer={stageWindow.onPointer}
        zoomed={false}
        onToggleZoom={ignore}
      />
      </SharedWindowContext.Provider>
    </div>
  );
}
