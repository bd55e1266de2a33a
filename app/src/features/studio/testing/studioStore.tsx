import type { UserRole } from "@orvane/shared";
import type { ApiClient } from "../../../api/client.ts";
import type { ReactNode } from "react";
import { vi } from "vitest";
import { initialState, type AppState } from "../../../state/state.ts";
import { PresenterStoreContext } from "../../../state/store/react.ts";
import { fakeStore } from "../../testing/fakeStore.ts";

/** A signed-in window whose store records the studio's store calls; server calls are spied on `studioApi`. */
export function studioStore(role: UserRole | null = "admin", extra: Partial<AppState> = {}) {
  const fake = fakeStore({
    ...initialState(),
    status: "ready",
    user: role && { id: "u1", name: "Priya Nair", email: "priya@example.com", role, mustChangePassword: false },
    ...extra,
  });
  const refreshCatalogue = vi.fn(async () => {});
  fake.serve({ baseUrl: "http://library.invalid" } as ApiClient);
  Object.assign(fake.store, { refreshCatalogue });
  const wrap = (view: ReactNode) => <PresenterStoreContext.Provider value={fake.store}>{view}</PresenterStoreContext.Provider>;
  return { ...fake, refreshCatalogue, wrap };
}

/** A promise the test settles when it chooses, to see what shows meanwhile. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}
