import { ApiClient, defaultBaseUrl } from "../../api/client.ts";
import { TelemetryQueue } from "../../lib/telemetry.ts";
import type { Platform } from "../../platform/types.ts";
import type { AppState } from "../state.ts";
import { ownEntry } from "../state.ts";
import type { CatalogueOperations } from "./catalogue.ts";
import { catalogueOperations } from "./catalogue.ts";
import { watchConnection } from "./connection.ts";
import { StoreCore, messageOf } from "./core.ts";
import type { DeckCoverRenderer } from "./covers.ts";
import { startCoverPasses } from "./covers.ts";
import type { FacetValueOperations } from "./facet-values.ts";
import { facetValueOperations } from "./facet-values.ts";
import type { PlanOperations } from "./plan.ts";
import { planOperations } from "./plan.ts";
import type { PresentingOperations } from "./presenting.ts";
import { presentingOperations } from "./presenting.ts";
import { secureTokenStore } from "./secure.ts";
import type { SessionOperations } from "./session.ts";
import { sessionOperations } from "./session.ts";
import type { SuggestionOperations } from "./suggestions.ts";
import { suggestionOperations } from "./suggestions.ts";
import type { TelemetryOperations } from "./telemetry.ts";
import { telemetryOperations } from "./telemetry.ts";
import { studioOperations, type StudioOperations } from "./studio.ts";
import { teamOperations, type TeamOperations } from "./team.ts";
import { UpdateNoticeModel } from "./update-notice.ts";

export { APP_VERSION, passwordChangedNotice, type SignInOutcome } from "./session.ts";
export { STORAGE_VERSION } from "./persisted.ts";
export { PENDING_DEVICE_KEY, PENDING_USER_KEY, tokenKey } from "./secure.ts";
export type { DeckCoverRenderer } from "./covers.ts";
export type { RemovalResult, SyncOptions } from "./catalogue.ts";
export { StoreCore } from "./core.ts";

export interface PresenterStoreOptions {
  platform: Platform;
  /** The library server's address; the build's own when not given. */
  baseUrl?: string;
  /** Supplied by the deck viewer; without it decks keep their placeholder cover. */
  renderDeckCover?: DeckCoverRenderer;
}

export interface PresenterStore
  extends Omit<SessionOperations, "boot">,
    Omit<CatalogueOperations, "announceRemovals">,
    PlanOperations,
    PresentingOperations,
    FacetValueOperations,
    SuggestionOperations,
    TelemetryOperations {
  readonly state: AppState;
  readonly platform: Platform;
  readonly baseUrl: string;
  /** Shared with the modules that add their own operations (presenting, updates). */
  readonly core: StoreCore;
  /** The studio's catalogue, board and uploads; its answers land in `state.studio`. */
  readonly studio: StudioOperations;
  /** Who may sign in, read into `state.studio.team`. */
  readonly team: TeamOperations;
  /** The offer of a newer build, kept for the life of the window rather than of its view. */
  readonly updateNotice: UpdateNoticeModel;
  /** Completes when boot has settled (signed in, pending a password, or signed out). */
  readonly booted: Promise<void>;
  subscribe(listener: () => void): () => void;
  evict(itemId: string): Promise<void>;
  selectItem(itemId: string | null): void;
  /** A view shows the item: a deck's cover is drawn once its bytes are here. */
  wantCover(itemId: string): void;
  dismissNotice(): void;
  dismissError(): void;
  dispose(): void;
}

/** The window's composition root: the only place where platform, server, timers and disk meet the state. */
export function createPresenterStore(options: PresenterStoreOptions): PresenterStore {
  const { platform } = options;
  const api = new ApiClient(options.baseUrl ?? defaultBaseUrl(), secureTokenStore(platform));
  const core = new StoreCore(platform, api, new TelemetryQueue(api));
  const { operations: catalogue, coordinator } = catalogueOperations(core);
  watchConnection(core, catalogue);
  const session = sessionOperations(core, catalogue, coordinator);
  const plan = planOperations(core);
  const facetValues = facetValueOperations(core);
  const suggestions = suggestionOperations(core);
  const telemetry = telemetryOperations(core);
  const presenting = presentingOperations(core, catalogue.refreshCatalogue);
  const covers = startCoverPasses(core, options.renderDeckCover ?? null);

  async function evict(itemId: string): Promise<void> {
    const blob = ownEntry(core.state.blobs, itemId);
    if (!blob) return;
    try {
      await coordinator.evict(blob);
    } catch (error) {
      core.error(messageOf(error, "Could not delete the local copy"));
      return;
    }
    core.dispatch({ type: "copy-evicted", itemId });
    await core.persist();
  }

  const booted = session.boot();

  return {
    get state() {
      return core.state;
    },
    platform,
    baseUrl: api.baseUrl,
    core,
    studio: studioOperations(core),
    team: teamOperations(core),
    updateNotice: new UpdateNoticeModel(core, platform, api.baseUrl, {
      presenting: { active: () => core.state.presenting.active, subscribe: (listener) => core.subscribe(listener) },
    }),
    booted,
    subscribe: (listener) => core.subscribe(listener),
    signIn: session.signIn,
    signOut: session.signOut,
    changePassword: session.changePassword,
    applyManifest: catalogue.applyManifest,
    syncNow: catalogue.syncNow,
    refreshCatalogue: catalogue.refreshCatalogue,
    ...plan,
    ...presenting,
    ...facetValues,
    ...suggestions,
    ...telemetry,
    evict,
    selectItem: (itemId) => core.dispatch({ type: "select-item", itemId }),
    wantCover: covers.wantCover,
    dismissNotice: () => core.notice(null),
    dismissError: () => core.error(null),
    dispose: () => {
      coordinator.cancelAll();
      core.dispose();
      platform.dispose();
    },
  };
}
