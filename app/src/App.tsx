import { actionForPress } from "@orvane/shared";
import { useEffect, useRef, useState } from "react";
import { Snackbar } from "./components/Snackbar.tsx";
import { useLibraryPlace } from "./features/library/libraryPlace.ts";
import { LibraryShell } from "./features/library/LibraryShell.tsx";
import { LoadingScreen } from "./features/LoadingScreen.tsx";
import { LoginScreen } from "./features/LoginScreen.tsx";
import { FirstPasswordScreen } from "./features/password/FirstPasswordScreen.tsx";
import { PresenterScreen } from "./features/presenter/PresenterScreen.tsx";
import { MeetingSummary } from "./features/presenter/MeetingSummary.tsx";
import { usePresentKeys } from "./features/presenter/usePresentKeys.ts";
import { StageWindow } from "./features/stage/StageWindow.tsx";
import { SyncGate } from "./features/sync/SyncGate.tsx";
import { selectKeymap } from "./state/selectors/keymap.ts";
import { selectMirrorDone, selectMirrorProgress } from "./state/selectors/sync.ts";
import type { AppState } from "./state/state.ts";
import { PROGRESS_INTERVAL_MS } from "./state/store/progress-frames.ts";
import { useAppSelector, usePresenterStore, useThrottledSelector } from "./state/store/react.ts";

export type Screen = "stage" | "loading" | "sign-in" | "first-password" | "gate" | "presenter" | "library";

export interface ScreenFacts {
  isStageWindow: boolean;
  state: AppState;
  mirrorDone: boolean;
  /** The account is through the gate: its library was once complete, or it chose to go in without. */
  gatePassed: boolean;
}

/** The one decision of which whole screen a window shows; the first match wins. */
export function chooseScreen({ isStageWindow, state, mirrorDone, gatePassed }: ScreenFacts): Screen {
  // Decided by the platform, not by the state.
  if (isStageWindow) return "stage";
  if (state.status === "booting") return "loading";
  if (state.status === "signed-out") return "sign-in";
  // Before the gate: such an account can read no catalogue, so a progress bar would be a lie.
  if (state.user?.mustChangePassword) return "first-password";
  if (!mirrorDone && !gatePassed) return "gate";
  if (state.presenting.active) return "presenter";
  return "library";
}

/** The fullscreen key flips the main window's fullscreen on every screen; Escape belongs to the dialogs. */
function useFullscreenKey(enabled: boolean) {
  const store = usePresenterStore();
  // The main window opens fullscreen.
  const fullscreen = useRef(true);
  useEffect(() => {
    if (!enabled) return;
    function onKey(event: KeyboardEvent) {
      // Read at the press, so a key the rep just changed applies at once.
      const bindings = selectKeymap(store.state).filter(({ action }) => action === "toggleWindowFullscreen");
      if (actionForPress(bindings, event) === null) return;
      event.preventDefault();
      fullscreen.current = !fullscreen.current;
      store.platform.setMainFullscreen(fullscreen.current).catch(() => undefined);
    }
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [enabled, store]);
}

/** The window's two message slots, shown beside whatever screen is up. */
function WindowSnackbar() {
  const store = usePresenterStore();
  const error = useAppSelector((state) => state.error);
  const notice = useAppSelector((state) => state.notice);
  return (
    <Snackbar
      error={error}
      notice={notice}
      onDismissError={() => store.dismissError()}
      onDismissNotice={() => store.dismissNotice()}
    />
  );
}

function SignInScreen() {
  const store = usePresenterStore();
  const error = useAppSelector((state) => state.error);
  const notice = useAppSelector((state) => state.notice);
  return (
    <LoginScreen
      error={error}
      notice={notice}
      onSignIn={(email, password, sessionName) => store.signIn(email, password, sessionName)}
      onDismissError={() => store.dismissError()}
      onDismissNotice={() => store.dismissNotice()}
    />
  );
}

function PasswordScreen() {
  const store = usePresenterStore();
  const user = useAppSelector((state) => state.user);
  return (
    <FirstPasswordScreen
      user={user}
      changePassword={(current, next) => store.changePassword(current, next)}
      signOut={() => void store.signOut()}
    />
  );
}

/** The only screen that follows the mirror's progress, twice a second; the rest of the window does not redraw for it. */
function GateScreen({ onContinue }: { onContinue: () => void }) {
  const store = usePresenterStore();
  const progress = useThrottledSelector(selectMirrorProgress, PROGRESS_INTERVAL_MS);
  const error = useAppSelector((state) => state.error);
  const running = useAppSelector((state) => state.sync.running);
  return (
    <SyncGate
      progress={progress}
      error={error}
      running={running}
      onRetry={() => void store.syncNow()}
      onContinue={onContinue}
    />
  );
}

export function App() {
  const store = usePresenterStore();
  const isStageWindow = store.platform.isStageWindow();
  useFullscreenKey(!isStageWindow);

  // Somebody else signing in on this laptop has not agreed to open a partial library, so passing
  // the gate belongs to the account that passed it and lapses when the account changes. The gate
  // is a door at launch: once the account's library has been complete, what is published later
  // is fetched behind the screen it is on, so a new item can never put the gate over the cockpit.
  const userId = useAppSelector((state) => state.user?.id ?? null);
  const mirrorDone = useAppSelector(selectMirrorDone);
  const [passed, setPassed] = useState({ userId, gatePassed: false });
  if (passed.userId !== userId) setPassed({ userId, gatePassed: false });
  else if (mirrorDone && userId !== null && !passed.gatePassed) setPassed({ userId, gatePassed: true });
  const gatePassed = passed.userId === userId && passed.gatePassed;

  const libraryPlace = useLibraryPlace(userId);

  const screen = useAppSelector((state) => chooseScreen({ isStageWindow, state, mirrorDone, gatePassed }));
  usePresentKeys(screen === "library");

  switch (screen) {
    case "stage":
      return <StageWindow />;
    case "loading":
      return <LoadingScreen />;
    case "sign-in":
      return <SignInScreen />;
    case "first-password":
      return <PasswordScreen />;
    case "gate":
      return <GateScreen onContinue={() => setPassed({ userId, gatePassed: true })} />;
    case "presenter":
      // Notices raised while presenting (an item not on this laptop, a Stage that would not
      // open or close) must stay readable beside the cockpit.
      return (
        <>
          <PresenterScreen />
          <WindowSnackbar />
        </>
      );
    case "library":
      // Stop returns here, so this is where the meeting's numbers are read.
      return (
        <>
          <LibraryShell place={libraryPlace} />
          <MeetingSummary />
        </>
      );
  }
}
