import { vi } from "vitest";
import { emptyStageState, type Platform, type StagePointer, type StageReport, type StageState, type StageVideoCommand } from "../../../platform/types.ts";
import type { ApiClient } from "../../../api/client.ts";
import type { TelemetryQueue } from "../../../lib/telemetry.ts";
import { StoreCore } from "../../../state/store/core.ts";
import type { PresenterStore } from "../../../state/store/index.ts";
import { stageWindowOperations } from "../../../state/store/stage-window.ts";

/** A Stage state with what a test is about laid over the empty one. */
export function stageState(fields: Partial<StageState>): StageState {
  return { ...emptyStageState, ...fields };
}

/**
 * The Stage operations of a platform, recording the order of calls and what this window
 * broadcast; `send` plays a state arriving from the main window.
 */
export function stagePlatform() {
  const calls: string[] = [];
  const listeners = new Set<(state: StageState) => void>();
  const announced: StageState[] = [];
  const reports: StageReport[] = [];
  const videoListeners = new Set<(command: StageVideoCommand) => void>();
  const pointerListeners = new Set<(pointer: StagePointer) => void>();
  const platform = {
    onStageState(handler: (state: StageState) => void) {
      calls.push("subscribe");
      listeners.add(handler);
      return () => listeners.delete(handler);
    },
    requestStageState: vi.fn(async () => {
      calls.push("request");
    }),
    stageMounted: vi.fn(async () => {
      calls.push("mounted");
    }),
    setStageFullscreen: vi.fn(async (fullscreen: boolean) => {
      calls.push(`fullscreen ${fullscreen}`);
    }),
    broadcastStage: vi.fn(async (state: StageState) => {
      announced.push(state);
    }),
    reportStage: vi.fn(async (report: StageReport) => {
      reports.push(report);
    }),
    onStageVideo(handler: (command: StageVideoCommand) => void) {
      videoListeners.add(handler);
      return () => videoListeners.delete(handler);
    },
    onStagePointer(handler: (pointer: StagePointer) => void) {
      pointerListeners.add(handler);
      return () => pointerListeners.delete(handler);
    },
  };
  // A real core, so what the Stage window keeps lands in the state its view reads.
  const core = new StoreCore(platform as unknown as Platform, {} as ApiClient, {} as TelemetryQueue);
  const store = {
    platform: core.platform,
    stageWindow: stageWindowOperations(core),
    get state() {
      return core.state;
    },
    subscribe: (listener: () => void) => core.subscribe(listener),
  } as unknown as PresenterStore;
  return {
    store,
    platform,
    calls,
    announced,
    reports,
    listeners,
    send(state: StageState) {
      for (const listener of [...listeners]) listener(state);
    },
    /** Plays a command from the cockpit's video controls. */
    command(command: StageVideoCommand) {
      for (const listener of [...videoListeners]) listener(command);
    },
    /** Plays the rep pointing from the cockpit. */
    point(pointer: StagePointer) {
      for (const listener of [...pointerListeners]) listener(pointer);
    },
  };
}
