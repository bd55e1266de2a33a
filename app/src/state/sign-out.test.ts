import { describe, expect, it } from "vitest";
import type { StudioUser } from "../api/studio.ts";
import type { Action } from "./actions.ts";
import { reducer } from "./reducer.ts";
import { initialState, type AppState } from "./state.ts";

const person: StudioUser = {
  id: "u2",
  email: "riley@example.com",
  name: "Riley",
  role: "rep",
  active: true,
  createdAt: "2026-01-01T00:00:00.000Z",
  lastLoginAt: null,
  mustChangePassword: false,
};

/** A window after an administrator read the team, deferred an update and watched the Stage open. */
function usedWindow(): AppState {
  const actions: Action[] = [
    { type: "studio-answered", part: "team", data: [person] },
    { type: "update-deferred", version: "0.2.0" },
    { type: "stage-window-heard", status: { window: "open" } },
  ];
  return actions.reduce(reducer, initialState());
}

describe("signing out", () => {
  it("forgets what the studio read for the account, so the next one never sees it", () => {
    expect(reducer(usedWindow(), { type: "signed-out" }).studio).toEqual(initialState().studio);
  });

  it("keeps what belongs to the windows: the Stage's link and the deferred update", () => {
    const before = usedWindow();
    const after = reducer(before, { type: "signed-out" });
    expect(after.stageLink).toBe(before.stageLink);
    expect(after.updateNotice.deferred).toBe("0.2.0");
  });
});
