import { formatBytes, type OpenVersion } from "@orvane/shared";
import { ProgressBar } from "../../../components/ProgressBar.tsx";
import type { StudioItemDetail, UploadProgress } from "../../../state/store/studio.ts";
import { ReplaceConfirmation } from "./Confirmations.tsx";
import { playableCount, type ItemEditorModel } from "./useItemEditor.ts";

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

function Cover({ detail }: { detail: StudioItemDetail }) {
  if (detail.coverUrl) return <img className="item-editor__cover" src={detail.coverUrl} alt="" />;
  // The kind of an item with nothing playable is only the placeholder the create form sent.
  const kindKnown = playableCount(detail) > 0;
  return (
    <div className="item-editor__cover item-editor__cover--empty">
      <span className="eyebrow">{kindKnown ? detail.kind.toUpperCase() : "KIND FOLLOWS THE FILE"}</span>
      <span className="faint">{detail.currentVersion?.artifacts.length ? "No cover yet" : "No file yet"}</span>
    </div>
  );
}

function WhatRepsGet({ detail }: { detail: StudioItemDetail }) {
  const version = detail.currentVersion;
  if (!version) return <p>Nothing uploaded yet, so this cannot be published.</p>;
  const playable = playableCount(detail);
  if (playable > 0) {
    return (
      <p>
        v{version.versionNo} · {plural(playable, "file", "files")} a rep can play · {version.changelog}
      </p>
    );
  }
  // A new item has a first version with nothing in it: there is nothing to warn about yet, only a first step.
  if (version.artifacts.length === 0 && !detail.openVersion) {
    return <p>Nothing uploaded yet, so this cannot be published. Start by choosing its master below.</p>;
  }
  return (
    <p className="item-editor__warn">
      v{version.versionNo} holds {plural(version.artifacts.length, "file", "files")} and none of them playable — that upload
      never finished or failed. Upload the master again; reps get nothing from this one.
    </p>
  );
}

/** Where the next upload goes while reps keep the version they have. */
function OpenVersionLine({ open, current }: { open: OpenVersion; current: number | null }) {
  const kept = current === null ? "Reps get it once you publish it." : `Reps keep v${current} until you publish it.`;
  if (open.playableArtifacts > 0) {
    return (
      <p>
        v{open.versionNo} is open with {plural(open.playableArtifacts, "file", "files")} a rep can play · {open.changelog}. {kept}
      </p>
    );
  }
  if (open.artifacts.length === 0) {
    return (
      <p>
        v{open.versionNo} is open · {open.changelog}. Choose its master below. {kept}
      </p>
    );
  }
  return (
    <p className="item-editor__warn">
      v{open.versionNo} holds {plural(open.artifacts.length, "file", "files")} and none of them playable — that upload never
      finished or failed. Upload the master again. {kept}
    </p>
  );
}

function UploadMeter({ upload }: { upload: UploadProgress }) {
  const percent = upload.percent ?? 0;
  return (
    <div className="item-editor__upload">
      <div className="item-editor__upload-line">
        <span>{upload.phase === "reading" ? `Reading the file… ${percent}%` : `Uploading ${percent}%`}</span>
        <span className="faint mono">{formatBytes(upload.total)}</span>
      </div>
      {/* An unknown share still shows a sliver, so the bar reads as started rather than empty. */}
      <ProgressBar label="Upload progress" percent={upload.percent === null ? 4 : percent} />
    </div>
  );
}

export function FileSection({ editor, detail }: { editor: ItemEditorModel; detail: StudioItemDetail }) {
  return (
    <section className="panel item-editor__panel" aria-label="The file reps will get">
      <Cover detail={detail} />
      <h3 className="eyebrow">The file reps will get</h3>
      <WhatRepsGet detail={detail} />
      {detail.openVersion && <OpenVersionLine open={detail.openVersion} current={detail.currentVersion?.versionNo ?? null} />}
      <p className="faint">
        Upload the master. The server derives the 1080p proxy and the thumbnail; a rep never downloads the master. The item’s{" "}
        <strong>kind follows the file</strong> — a still makes it an image, a PDF a deck — so a new item counts as a video
        only until something else is uploaded.
      </p>
      {/* The native input stays, visually hidden, so the keyboard and screen readers meet a real file field. */}
      <label className="btn btn--secondary item-editor__file">
        <input
          type="file"
          className="visually-hidden"
          aria-label="Upload the master"
          disabled={editor.busy}
          onChange={(event) => {
            const file = event.target.files?.[0];
            editor.chooseFile(file);
            // Emptied at once, so the same file can be chosen again after a failure.
            event.target.value = "";
          }}
        />
        Choose a file…
      </label>
      {editor.replacement && <ReplaceConfirmation editor={editor} file={editor.replacement} versionNo={detail.currentVersion?.versionNo ?? 0} />}
      {editor.upload && <UploadMeter upload={editor.upload} />}
    </section>
  );
}
