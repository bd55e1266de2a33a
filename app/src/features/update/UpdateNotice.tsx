import { formatBytes } from "@orvane/shared";
import { useEffect, useSyncExternalStore } from "react";
import { Icon } from "../../components/Icon.tsx";
import { UPDATE_RETRY_MS } from "../../lib/update.ts";
import { useAppState, usePresenterStore } from "../../state/store/react.ts";
import { noticeModelFor, offeredBuild, type UpdateNoticeModel } from "./notice-model.ts";
import "./update.css";

/** The app bar's offer of a newer build, wired to the window's store. */
export function UpdateNotice() {
  const store = usePresenterStore();
  const presenting = useAppState().presenting.active;
  if (!store.platform.capabilities.selfUpdate || presenting) return null;
  return <UpdateNoticeView model={noticeModelFor(store.platform, store.baseUrl)} />;
}

/**
 * News, not a modal: nothing installs itself and a check that cannot reach the site says nothing.
 * The timer runs at the shortest wait the policy can ask for, so a window kept in front (which
 * never fires a focus event) still learns of a build published meanwhile.
 */
export function UpdateNoticeView({ model }: { model: UpdateNoticeModel }) {
  const notice = useSyncExternalStore(model.subscribe, () => model.state);

  useEffect(() => {
    const ask = (): void => void model.ask();
    ask();
    window.addEventListener("focus", ask);
    const timer = setInterval(ask, UPDATE_RETRY_MS);
    return () => {
      window.removeEventListener("focus", ask);
      clearInterval(timer);
    };
  }, [model]);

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
            Downloading it verifies it against the digest the site published before anything is installed.
          </p>
          {notice.problem && (
            <p className="update-notice__problem" role="alert">
              {notice.problem}
            </p>
          )}
          {notice.started ? (
            <p className="update-notice__started" role="status">
              {notice.started}
            </p>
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
