import type { StageRegion, StageState, StageVideoCommand } from "../../platform/types.ts";
import { selectCurrentItem } from "../selectors/presenting.ts";
import type { StoreCore } from "./core.ts";

export interface StageLink {
  playStageVideo(): Promise<void>;
  pauseStageVideo(): Promise<void>;
  setStageVideoMuted(muted: boolean): Promise<void>;
  seekStageVideo(seconds: number): Promise<void>;
  /** Points at the asset on the Stage, in fractions of it as drawn; null hides the pointer. */
  pointAtStage(at: { x: number; y: number } | null, zoom: StageRegion | null): Promise<void>;
}

/**
 * The main window's side of the conversation with the Stage window: it answers the Stage's
 * requests, follows the page the client is reading, puts what the Stage reported about its
 * asset into the state, and relays the cockpit's video controls.
 */
export function stageLink(core: StoreCore, currentStageState: () => Promise<StageState | null>): StageLink {
  const { platform } = core;
  const broadcast = (state: StageState) => platform.broadcastStage(state).catch(() => undefined);

  const stopAnswering = platform.onStageRequest(() => {
    void currentStageState()
      .then((state) => state && broadcast(state))
      .catch(() => undefined);
  });
  core.onDispose(stopAnswering);

  // A rep can page a deck in the Stage window itself; the cockpit's counter follows the client's page.
  const stopFollowing = platform.onStageState((announced) => {
    const current = selectCurrentItem(core.state)?.itemId ?? null;
    if (current === null || announced.itemId !== current) return;
    if (announced.deckPage !== core.state.presenting.deckPage) core.dispatch({ type: "present-deck-page", page: announced.deckPage });
    // A link the rep followed on the Stage itself is the cockpit's to drive from then on.
    const link = announced.link ?? null;
    if (!announced.blank && link !== core.state.presenting.link) core.dispatch({ type: "present-link", url: link });
  });
  core.onDispose(stopFollowing);

  const stopHearing = platform.onStageReport((incoming) => {
    // A report about an address no longer on the Stage would describe the wrong asset.
    if (incoming.url === core.state.stageUrl) core.dispatch({ type: "stage-reported", report: incoming });
  });
  core.onDispose(stopHearing);
  core.watch((previous, next) => {
    if (previous.stageUrl !== next.stageUrl && next.stageLink.report !== null) core.dispatch({ type: "stage-reported", report: null });
  });

  const command = async (make: (url: string) => StageVideoCommand): Promise<void> => {
    const url = core.state.stageUrl;
    if (url === null || !core.state.presenting.active) return;
    await platform.sendStageVideo(make(url)).catch(() => undefined);
  };

  return {
    playStageVideo: () => command((url) => ({ action: "play", url })),
    pauseStageVideo: () => command((url) => ({ action: "pause", url })),
    setStageVideoMuted: (muted) => command((url) => ({ action: muted ? "mute" : "unmute", url })),
    seekStageVideo: (seconds) => command((url) => ({ action: "seek", url, seconds })),
    async pointAtStage(at, zoom) {
      const url = core.state.stageUrl;
      // A blanked Stage draws nothing, a pointer included.
      if (url === null || !core.state.presenting.active || core.state.presenting.blank) return;
      await platform.sendStagePointer({ url, at, zoom }).catch(() => undefined);
    },
  };
}
