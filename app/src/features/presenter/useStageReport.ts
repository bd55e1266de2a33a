import type { StageReport } from "@orvane/shared";
import type { StageWindowStatus } from "../../state/store/presenting.ts";
import { useAppSelector } from "../../state/store/react.ts";

/** What the Stage window last said about the asset it draws. */
export function useStageReport(): StageReport | null {
  return useAppSelector((state) => state.stageLink.report);
}

/** What became of the Stage window itself, as the shell last said. */
export function useStageWindowStatus(): StageWindowStatus {
  return useAppSelector((state) => state.stageLink.status);
}
