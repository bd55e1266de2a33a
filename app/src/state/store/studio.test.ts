import { describe, expect, it } from "vitest";
import type { ApiClient } from "../../api/client.ts";
import { reducer } from "../reducer.ts";
import { initialState, type AppState } from "../state.ts";
import { studioOperations } from "./studio.ts";
import { teamOperations } from "./team.ts";

/** A window's state over a server whose every read waits until the test answers it. */
function studioWindow() {
  let state: AppState = initialState();
  const pending: { path: string; answer: (body: unknown) => void; fail: (error: Error) => void }[] = [];
  const api = {
    getJson: (path: string) => new Promise((answer, fail) => pending.push({ path, answer, fail })),
  } as unknown as ApiClient;
  const platform = { sha256File: async () => "" };
  const host = { api, platform, epoch: 0, dispatch: (action) => (state = reducer(state, action)) } satisfies Parameters<
    typeof studioOperations
  >[0];
  return { host, pending, studio: studioOperations(host), team: teamOperations(host), state: () => state.studio };
}

const person = (id: string) => ({ id, email: `${id}@example.com`, name: id, role: "rep", active: true });

describe("studio data in the store", () => {
  it("keeps only the newest reading when answers arrive out of order", async () => {
    const window = studioWindow();
    const first = window.team.loadTeam();
    const second = window.team.loadTeam();
    window.pending[1]!.answer({ users: [person("newer")] });
    await second;
    window.pending[0]!.answer({ users: [person("older")] });
    await first;
    expect(window.state().team).toMatchObject({ data: [{ id: "newer" }], busy: false, error: null });
  });

  it("drops an answer asked for in a session that has since ended", async () => {
    const window = studioWindow();
    const reading = window.studio.loadBoard();
    window.host.epoch += 1;
    window.pending[0]!.answer({ revision: 7 });
    await reading;
    expect(window.state().board.data).toBeNull();
  });

  it("keeps the last answer beside the sentence of a failed reading", async () => {
    const window = studioWindow();
    const first = window.studio.loadCatalogue({ status: "archived" });
    window.pending[0]!.answer({ total: 1, items: [{ id: "gone" }] });
    await first;
    const again = window.studio.loadCatalogue({ status: "archived" });
    expect(window.state().catalogue.busy).toBe(true);
    window.pending[1]!.fail(new Error("Could not load the catalogue (503)"));
    await again;
    expect(window.state().catalogue).toMatchObject({
      data: { query: "status=archived", total: 1, items: [{ id: "gone" }] },
      error: "Could not load the catalogue (503)",
      busy: false,
    });
  });
});
