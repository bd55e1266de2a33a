import { useAppSelector } from "../../state/store/react.ts";
import { reachLines } from "./keyReach.ts";

/**
 * What the desktop lets the keys do. A rep who presses Ctrl+→ in the meeting tool on a desktop
 * that keeps keys to the window in front would otherwise find out in front of the client.
 */
export function KeyReachNote({ keyLabel }: { keyLabel: (accelerator: string) => string }) {
  const reach = useAppSelector((state) => state.stageLink.keyReach);
  if (!reach) return null;
  return (
    <section className="key-reach faint" aria-label="What the keys reach">
      {reachLines(reach, keyLabel).map((line) => (
        <p key={line}>{line}</p>
      ))}
    </section>
  );
}
