import { useEffect, useRef, useState } from "react";
import { Snackbar } from "./components/Snackbar.tsx";
import { LibraryShell } from "./features/library/LibraryShell.tsx";
import { LoadingScreen } from "./features/LoadingScreen.tsx";
import { LoginScreen } from "./features/LoginScreen.tsx";
import { FirstPasswordScreen } from "./features/password/FirstPasswordScreen.tsx";
import { PresenterScreen } from "./features/presenter/PresenterScreen.tsx";
import { StageWindow } from "./features/stage/StageWindow.tsx";
import { SyncGate } from "./features/sync/SyncGate.tsx";
import type { Platform } from "./platform/types.ts";
import { selectMirrorProgress } from "./state/selectors.ts";
import type { AppState } from "./state/state.ts";
import { useAppState, usePresenterStore } from "./state/store/react.ts";

export type Screen = "stage" | "loading" | "sign-in" | "first-password" | "gate" | "presenter" | "library";

export interface ScreenFacts {
  isStageWindow: boolean;
  state: AppState;
  mirrorDone: boolean;
  openedWithoutEverything: boolean;
}

/** The one decision of which whole screen a window shows; the first match wins. */
export function chooseScreen({ isStageWindow, state, mirrorDone, openedWithoutEverything }: ScreenFacts): Screen {
  // Decided by the platform, not by the state.
  if (isStageWindow) return "stage";
  if (state.status === "booting") return "loading";
  if (state.status === "signed-out") return "sign-in";
  // Before the gate: such an account can read no catalogue, so a progress bar would be a lie.
  if (state.user?.mustChangePassword) return "first-password";
  if (!mirrorDone && !openedWithoutEverything) return "gate";
  if (state.presenting.active) return "presenter";
  return "library";
}

/** F11 flips the main window's fullscreen on every screen; Escape belongs to the dialogs. */
function useFullscreenKey(platform: Platform, enabled: boolean) {
  // The main window opens fullscreen.
  const fullscreen = useRef(true);
  useEffect(() => {
    if (!enabled) return;
    function onKey(event: KeyboardEvent) {
      if (event.key !== "F11") return;
      event.preventDefault();
      fullscreen.current = !fullscreen.current;
      platform.setMainFullscreen(fullscreen.current).catch(() => undefined);
    }
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [platform, enabled]);
}

export function App() {
  const store = usePresenterStore();
  const state = useAppState();
  const isStageWindow = store.platform.isStageWindow();
  useFullscreenKey(store.platform, !isStageWindow);

  // Somebody else signing in on this laptop has not agreed to open a partial library, so the
  // agreement belongs to the account that gave it and lapses when the account changes.
  const userId = state.user?.id ?? null;
  const [continued, setContinued] = useState({ userId, withoutEverything: false });
  if (continued.userId !== userId) setContinued({ userId, withoutEverything: false });

  const progress = selectMirrorProgress(state);
  const screen = chooseScreen({
    isStageWindow,
    state,
    mirrorDone: progress.done,
    openedWithoutEverything: continued.userId === userId && continued.withoutEverything,
  });

  switch (screen) {
    case "stage":
      return <StageWindow />;
    case "loading":
      return <LoadingScreen />;
    case "sign-in":
      return (
        <LoginScreen
          error={state.error}
          notice={state.notice}
          onSignIn={(email, password, sessionName) => store.signIn(email, password, sessionName)}
          onDismissError={() => store.dismissError()}
          onDismissNotice={() => store.dismissNotice()}
        />
      );
    case "first-password":
      return (
        <FirstPasswordScreen
          user={state.user}
          changePassword={(current, next) => store.changePassword(current, next)}
          signOut={() => void store.signOut()}
        />
      );
    case "gate":
      return (
        <SyncGate
          progress={progress}
          error={state.error}
          running={state.sync.running}
          onRetry={() => void store.syncNow()}
          onContinue={() => setContinued({ userId, withoutEverything: true })}
        />
      );
    case "presenter":
      // Notices raised while presenting (an item not on this laptop, a Stage that would not
      // open or close) must stay readable beside the cockpit.
      return (
        <>
          <PresenterScreen />
          <Snackbar
            error={state.error}
            notice={state.notice}
            onDismissError={() => store.dismissError()}
            onDismissNotice={() => store.dismissNotice()}
          />
        </>
      );
    case "library":
      return <LibraryShell />;
  }
}
