import { useSyncExternalStore } from "react";
import type { StageReport } from "@orvane/shared";
import type { StageWindowStatus } from "../../state/store/presenting.ts";
import { usePresenterStore } from "../../state/store/react.ts";

/** What the Stage window last said about the asset it draws. */
export function useStageReport(): StageReport | null {
  const store = usePresenterStore();
  return useSyncExternalStore(store.onStageReport, store.stageReport);
}

/** What became of the Stage window itself, as the shell last said. */
export function useStageWindowStatus(): StageWindowStatus {
  const store = usePresenterStore();
  return useSyncExternalStore(store.onStageWindowStatus, store.stageWindowStatus);
}
