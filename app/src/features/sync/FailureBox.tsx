import { downloadFailureSentence } from "../../components/downloadFailure.ts";
import type { MirrorFailure } from "../../state/selectors/sync.ts";
import { plural } from "./mirror.ts";

const LISTED_FAILURES = 3;

export function FailureBox({ failures, note }: { failures: readonly MirrorFailure[]; note?: string }) {
  const rest = failures.length - LISTED_FAILURES;
  return (
    <section className="failure-box">
      <h3>{plural(failures.length, "asset")} could not be fetched</h3>
      <ul>
        {failures.slice(0, LISTED_FAILURES).map((failure) => (
          <li key={failure.key}>
            <span className="failure-box__title">{failure.title}</span>
            <span className="faint">{downloadFailureSentence(failure.error)}</span>
          </li>
        ))}
      </ul>
      {rest > 0 && <p className="faint">and {rest} more</p>}
      {note && <p className="faint">{note}</p>}
    </section>
  );
}
