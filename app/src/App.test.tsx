// @vitest-environment jsdom
import type { ManifestItem } from "@orvane/shared";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { App, chooseScreen, type Screen } from "./App.tsx";
import { stagePlatform } from "./features/stage/testing/stagePlatform.ts";
import { fakeStore } from "./features/testing/fakeStore.ts";
import { initialState, type AppState, type SessionUser } from "./state/state.ts";
import { PresenterStoreContext } from "./state/store/react.ts";
import { item, manifest } from "./state/testing/fixtures.ts";

// The cockpit has suites of its own; here it only has to stand in for the library while presenting.
vi.mock("./features/presenter/PresenterScreen.tsx", () => ({ PresenterScreen: () => <p>Cockpit</p> }));

afterEach(cleanup);
// jsdom lays nothing out and cannot scroll; the library grid scrolls the window.
window.scrollTo = () => {};

const REP: SessionUser = { id: "u1", name: "Dana", email: "dana@example.com", role: "rep", mustChangePassword: false };
const ITEMS = [item({ id: "a", title: "Alpha" }), item({ id: "b", title: "Beta" })];

function signedIn(onLaptop: readonly ManifestItem[], extra: Partial<AppState> = {}): AppState {
  const base = initialState();
  const versions = Object.fromEntries(
    onLaptop.map((entry) => [entry.itemId, { versionId: entry.currentVersionId, state: "ready" as const }]),
  );
  return {
    ...base,
    status: "ready",
    user: REP,
    manifest: manifest(ITEMS),
    local: { ...base.local, versions },
    ...extra,
  };
}

describe("chooseScreen", () => {
  const presenting = { ...initialState().presenting, active: true };
  it.each<[string, Partial<Parameters<typeof chooseScreen>[0]>, Screen]>([
    ["the Stage window, whatever the state", { isStageWindow: true, state: signedIn(ITEMS) }, "stage"],
    ["booting", { state: initialState() }, "loading"],
    ["signed out", { state: { ...initialState(), status: "signed-out" } }, "sign-in"],
    ["a pending password with everything on the laptop", { state: signedIn(ITEMS, { user: { ...REP, mustChangePassword: true } }) }, "first-password"],
    ["a pending password with nothing on the laptop", { state: signedIn([], { user: { ...REP, mustChangePassword: true } }), mirrorDone: false }, "first-password"],
    ["items missing", { state: signedIn([]), mirrorDone: false }, "gate"],
    ["items missing once through the gate", { state: signedIn([]), mirrorDone: false, gatePassed: true }, "library"],
    ["items missing while presenting, once through the gate", { state: signedIn([], { presenting }), mirrorDone: false, gatePassed: true }, "presenter"],
    ["items missing while presenting", { state: signedIn([], { presenting }), mirrorDone: false }, "gate"],
    ["presenting", { state: signedIn(ITEMS, { presenting }) }, "presenter"],
    ["everything on the laptop", { state: signedIn(ITEMS) }, "library"],
  ])("%s", (_case, facts, screenName) => {
    const full = { isStageWindow: false, state: initialState(), mirrorDone: true, gatePassed: false, ...facts };
    expect(chooseScreen(full)).toBe(screenName);
  });
});

function renderApp(state: AppState, options?: { isStageWindow?: boolean }) {
  const fake = fakeStore(state, options);
  render(
    <PresenterStoreContext.Provider value={fake.store}>
      <App />
    </PresenterStoreContext.Provider>,
  );
  return fake;
}

describe("App", () => {
  it("flips the main window's fullscreen with F11 on the sign-in screen", () => {
    const { platform } = renderApp({ ...initialState(), status: "signed-out" });
    expect(fireEvent.keyDown(window, { key: "F11" })).toBe(false);
    fireEvent.keyDown(window, { key: "F11" });
    expect(platform.setMainFullscreen.mock.calls).toEqual([[false], [true]]);
  });

  it("flips it with the key the rep put in F11's place, and no longer with F11", () => {
    const { platform } = renderApp({ ...initialState(), status: "signed-out", keyOverrides: { toggleWindowFullscreen: ["F10"] } });
    fireEvent.keyDown(window, { key: "F11" });
    fireEvent.keyDown(window, { key: "F10" });
    expect(platform.setMainFullscreen.mock.calls).toEqual([[false]]);
  });

  it("leaves F11 in the Stage window to the Stage's own fullscreen", () => {
    const stage = stagePlatform();
    const main = fakeStore(signedIn(ITEMS), { isStageWindow: true });
    const store = { ...main.store, stageWindow: stage.store.stageWindow, platform: { ...main.platform, ...stage.platform } };
    render(
      <PresenterStoreContext.Provider value={store as unknown as typeof main.store}>
        <App />
      </PresenterStoreContext.Provider>,
    );
    fireEvent.keyDown(window, { key: "F11" });
    expect(stage.platform.setStageFullscreen).toHaveBeenCalledTimes(1);
    expect(main.platform.setMainFullscreen).not.toHaveBeenCalled();
  });

  it("returns from a presentation to the view and search the rep left, and starts afresh for another account", () => {
    const ready = signedIn(ITEMS);
    const fake = renderApp(ready);
    fireEvent.click(within(screen.getByRole("navigation", { name: "Library" })).getByRole("button", { name: /Decks/ }));
    fireEvent.change(screen.getByRole("searchbox"), { target: { value: "Alp" } });

    act(() => fake.set({ ...ready, presenting: { ...ready.presenting, active: true } }));
    expect(screen.getByText("Cockpit")).toBeTruthy();
    act(() => fake.set(ready));
    expect(screen.getByRole<HTMLInputElement>("searchbox").value).toBe("Alp");
    expect(within(screen.getByRole("navigation", { name: "Library" })).getByRole("button", { name: /Decks/ }).getAttribute("aria-current")).toBe("page");

    act(() => fake.set({ ...ready, user: { ...REP, id: "u2" } }));
    expect(screen.getByRole<HTMLInputElement>("searchbox").value).toBe("");
  });

  it("asks again at the gate after Continue once the account has signed out and back in", () => {
    const stalled = signedIn([ITEMS[0]!], { sync: { running: false, passes: 1 } });
    const fake = renderApp(stalled);
    fireEvent.click(screen.getByRole("button", { name: "Continue with 1 missing" }));
    expect(screen.getByRole("button", { name: "Sign out" })).toBeTruthy();

    act(() => fake.set({ ...initialState(), status: "signed-out", local: stalled.local }));
    act(() => fake.set(stalled));
    expect(screen.getByRole("heading", { name: "Some of the portfolio is missing" })).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(fake.operations.syncNow).toHaveBeenCalledWith();
  });

  it("keeps the cockpit and the library in front when an item is published after the library was complete", () => {
    const ready = signedIn(ITEMS);
    const fake = renderApp(ready);
    const published = { ...ready, manifest: manifest([...ITEMS, item({ id: "c", title: "Gamma" })]) };
    act(() => fake.set({ ...published, presenting: { ...ready.presenting, active: true } }));
    expect(screen.getByText("Cockpit")).toBeTruthy();
    act(() => fake.set(published));
    expect(screen.getByRole("navigation", { name: "Library" })).toBeTruthy();

    act(() => fake.set({ ...published, user: { ...REP, id: "u2" } }));
    expect(screen.queryByRole("navigation", { name: "Library" })).toBeNull();
  });
});
