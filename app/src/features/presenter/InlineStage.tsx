import type { StageProps } from "../stage/Stage.tsx";
import { Stage } from "../stage/Stage.tsx";

/**
 * Without a separate Stage window the Stage is drawn here, and the whole window, cockpit
 * included, is what the client sees: the note says so to the rep.
 */
export function InlineStage(props: Omit<StageProps, "onAssetError">) {
  return (
    <section className="presenter__stage-area" aria-label="Stage">
      <Stage {...props} />
      <p className="presenter__shared-note">browser mode · the cockpit is on the same screen and will be shared with the client</p>
    </section>
  );
}
