import { useSyncExternalStore } from "react";
import type { StageReport } from "@orvane/shared";
import { usePresenterStore } from "../../state/store/react.ts";

/** What the Stage window last said about the asset it draws. */
export function useStageReport(): StageReport | null {
  const store = usePresenterStore();
  return useSyncExternalStore(store.onStageReport, store.stageReport);
}
