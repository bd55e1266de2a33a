// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { initialPresenting, initialState } from "../../state/state.ts";
import type { PresenterStore } from "../../state/store/index.ts";
import { PresenterStoreContext } from "../../state/store/react.ts";
import { MemoryPlatform } from "../../state/testing/memory-platform.ts";
import { UpdateNotice } from "./UpdateNotice.tsx";

afterEach(cleanup);

it.each([
  ["in a browser tab", false, false],
  ["while presenting", true, true],
])("asks nothing and shows nothing %s", (_label, selfUpdate, presenting) => {
  const platform = new MemoryPlatform({ capabilities: { selfUpdate } });
  const check = vi.spyOn(platform, "checkForUpdate");
  const state = { ...initialState(), presenting: { ...initialPresenting(), active: presenting } };
  const store = { platform, baseUrl: "http://127.0.0.1:9", state, subscribe: () => () => {} } as unknown as PresenterStore;
  const { container } = render(
    <PresenterStoreContext.Provider value={store}>
      <UpdateNotice />
    </PresenterStoreContext.Provider>,
  );
  expect(container.innerHTML).toBe("");
  expect(check).not.toHaveBeenCalled();
});
