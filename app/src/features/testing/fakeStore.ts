import { vi } from "vitest";
import type { ApiClient } from "../../api/client.ts";
import { scriptSha256OfFile } from "../../platform/file-hash.ts";
import type { Platform } from "../../platform/types.ts";
import type { AppState } from "../../state/state.ts";
import { reducer } from "../../state/reducer.ts";
import type { PresenterStore } from "../../state/store/index.ts";
import type { StudioHost } from "../../state/store/studio-reads.ts";
import { studioOperations } from "../../state/store/studio.ts";
import type { FileHashing } from "../../state/store/upload.ts";
import { teamOperations } from "../../state/store/team.ts";

/**
 * The operations views call, recorded; the state is set by the test and pushed to subscribers.
 * The studio's and team's operations are the real ones, over the server the test hands to
 * `serve`, so their answers land in the state the way they do in a window.
 */
export function fakeStore(initial: AppState, { isStageWindow = false } = {}) {
  let state = initial;
  const listeners = new Set<() => void>();
  const platform = {
    capabilities: { selfUpdate: false },
    isStageWindow: () => isStageWindow,
    setMainFullscreen: vi.fn(async (_fullscreen: boolean) => {}),
    setStageFullscreen: vi.fn(async (_fullscreen: boolean) => {}),
    onStageState: vi.fn(() => () => {}),
    requestStageState: vi.fn(async () => {}),
    stageMounted: vi.fn(async () => {}),
    resolveUrl: vi.fn(async (blob: { handle: string }) => `asset://localhost${blob.handle}`),
  };
  const operations = {
    signIn: vi.fn(async (_email: string, _password: string, _sessionName: string) => "signed-in" as const),
    signOut: vi.fn(async () => {}),
    changePassword: vi.fn(async (_current: string, _next: string) => 0),
    syncNow: vi.fn(async () => {}),
    selectItem: vi.fn((itemId: string | null) => set({ ...state, selectedItemId: itemId })),
    addManyToPlan: vi.fn(async (_itemIds: readonly string[]) => {}),
    togglePlanItem: vi.fn(async (_itemId: string) => {}),
    wantCover: vi.fn((_itemId: string) => {}),
    presentSelection: vi.fn(async () => {}),
    rate: vi.fn((_itemId: string, _rating: 1 | -1) => {}),
    withdrawRating: vi.fn((_itemId: string) => {}),
    addFacetValue: vi.fn(async (_facet: string, _value: string) => {}),
    removeFacetValue: vi.fn(async (_facet: string, _value: string) => {}),
    dismissError: vi.fn(() => set({ ...state, error: null })),
    dismissNotice: vi.fn(() => set({ ...state, notice: null })),
  };
  function set(next: AppState) {
    state = next;
    for (const listener of listeners) listener();
  }
  let api = {} as ApiClient;
  const host: StudioHost & { platform: FileHashing } = {
    get api() {
      return api;
    },
    platform: { sha256File: scriptSha256OfFile },
    epoch: 0,
    dispatch: (action) => set(reducer(state, action)),
  };
  const store = {
    get state() {
      return state;
    },
    studio: studioOperations(host),
    team: teamOperations(host),
    platform: platform as unknown as Platform,
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    ...operations,
  } as unknown as PresenterStore;
  const serve = (server: ApiClient) => {
    api = server;
  };
  return { store, platform, operations, set, serve, get api() { return api; }, get state() { return state; } };
}
