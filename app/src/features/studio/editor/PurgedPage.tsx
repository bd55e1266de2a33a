import type { PurgeResult } from "@orvane/shared";
import { Icon } from "../../../components/Icon.tsx";
import { purgeReport } from "./wording.ts";

export interface PurgedPageProps {
  result: PurgeResult;
  backLabel: string;
  onClose: () => void;
}

/** What destroying the item took with it, in place of the editor of an item that is gone. */
export function PurgedPage({ result, backLabel, onClose }: PurgedPageProps) {
  const report = purgeReport(result);
  return (
    <section className="item-editor item-editor--purged">
      <button type="button" className="btn btn--ghost" onClick={onClose}>
        <Icon name="back" size={16} />
        {backLabel}
      </button>
      <h2>Deleted for ever</h2>
      <p>
        <strong>{result.title}</strong>
        {report.gone} {report.history} {report.devices}
      </p>
      {report.filesLeft && (
        <div className="banner banner--warn" role="alert">
          {report.filesLeft}
        </div>
      )}
    </section>
  );
}
