// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeStore } from "../../features/testing/fakeStore.ts";
import { initialState, type AppState } from "../state.ts";
import { PresenterStoreContext, useThrottledSelector } from "./react.ts";

const selectPasses = (state: AppState) => state.sync.passes;

describe("useThrottledSelector", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it("redraws at most once an interval during a burst of changes, and ends on the newest value", () => {
    const fake = fakeStore(initialState());
    let draws = 0;
    function Passes() {
      draws += 1;
      return <output>{useThrottledSelector(selectPasses, 250)}</output>;
    }
    render(
      <PresenterStoreContext.Provider value={fake.store}>
        <Passes />
      </PresenterStoreContext.Provider>,
    );
    const drawsBefore = draws;

    act(() => {
      for (let passes = 1; passes <= 50; passes += 1) fake.set({ ...fake.state, sync: { ...fake.state.sync, passes } });
    });
    act(() => vi.advanceTimersByTime(100));
    expect(screen.getByRole("status").textContent).toBe("0");

    act(() => vi.advanceTimersByTime(250));
    expect(screen.getByRole("status").textContent).toBe("50");
    expect(draws - drawsBefore).toBe(1);

    // A change after a quiet spell is not held back for a whole interval it does not need.
    act(() => vi.advanceTimersByTime(1_000));
    act(() => fake.set({ ...fake.state, sync: { ...fake.state.sync, passes: 51 } }));
    act(() => vi.advanceTimersByTime(0));
    expect(screen.getByRole("status").textContent).toBe("51");
  });
});
