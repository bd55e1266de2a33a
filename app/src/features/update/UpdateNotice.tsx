import { formatBytes } from "@orvane/shared";
import { useEffect } from "react";
import { Icon } from "../../components/Icon.tsx";
import { offeredBuild } from "../../lib/update.ts";
import { useAppSelector, usePresenterStore } from "../../state/store/react.ts";
import type { UpdateNoticeModel } from "../../state/store/update-notice.ts";
import { placeToResume } from "./resume.ts";
import "./update.css";

/** The app bar's offer of a newer build, wired to the window's store. */
export function UpdateNotice() {
  const store = usePresenterStore();
  const presenting = useAppSelector((state) => state.presenting.active);
  if (!store.platform.capabilities.selfUpdate || presenting) return null;
  return <UpdateNoticeView model={store.updateNotice} />;
}

/** News, not a modal: nothing installs itself and a check that cannot reach the site says nothing. */
export function UpdateNoticeView({ model }: { model: UpdateNoticeModel }) {
  const notice = useAppSelector((state) => state.updateNotice);

  useEffect(() => model.keepAsking(), [model]);

  const build = offeredBuild(notice);
  if (!build) return null;
  const running = notice.result?.running ?? "";

  return (
    <div className="update-notice">
      <button
        type="button"
        className="chip update-notice__chip"
        title={`Orvane Presenter ${build.version} is available`}
        aria-expanded={notice.open}
        onClick={() => model.toggle()}
      >
        <Icon name="download" size={16} />
        Update {build.version}
      </button>
      {notice.open && (
        <div className="update-notice__panel" role="region" aria-label={`Orvane Presenter ${build.version}`}>
          <div className="update-notice__head">
            <strong>Orvane Presenter {build.version}</strong>
            <span className="update-notice__size">{formatBytes(build.bytes)}</span>
          </div>
          {build.notes && <p className="update-notice__notes">{build.notes}</p>}
          <p className="update-notice__meta">
            {running && `You are running ${running}. `}
            {notice.result?.channel === "system"
              ? "This laptop gets Orvane Presenter through the system's updates, which check the release's signature; Update now asks them for it."
              : "Downloading it verifies it against the digest the site published before anything is installed."}
          </p>
          {notice.problem && (
            <p className="update-notice__problem" role="alert">
              {notice.problem}
            </p>
          )}
          {notice.started ? (
            <>
              <p className="update-notice__started" role="status">
                {notice.started}
              </p>
              {notice.installed && (
                <div className="update-notice__actions">
                  <button type="button" className="btn btn--primary" disabled={notice.busy} onClick={() => void model.restart(placeToResume())}>
                    {notice.busy ? "Restarting…" : "Restart now"}
                  </button>
                </div>
              )}
            </>
          ) : (
            <div className="update-notice__actions">
              <button type="button" className="btn btn--primary" disabled={notice.busy} onClick={() => void model.install(build)}>
                {notice.busy ? "Getting it…" : "Update now"}
              </button>
              <button type="button" className="btn btn--ghost" disabled={notice.busy} onClick={() => model.notNow(build)}>
                Not now
              </button>
            </div>
          )}
        </div>
      )}
    </div>
  );
}
