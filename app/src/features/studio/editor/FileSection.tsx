import { formatBytes } from "@orvane/shared";
import { useRef } from "react";
import { ProgressBar } from "../../../components/ProgressBar.tsx";
import type { StudioItemDetail, UploadProgress } from "../../../state/store/studio.ts";
import { playableCount, type ItemEditorModel } from "./useItemEditor.ts";

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

function Cover({ detail }: { detail: StudioItemDetail }) {
  if (detail.coverUrl) return <img className="item-editor__cover" src={detail.coverUrl} alt="" />;
  // The kind of an item with nothing playable is only the placeholder the create form sent.
  const kindKnown = playableCount(detail) > 0;
  return (
    <div className="item-editor__cover item-editor__cover--empty">
      <span className="eyebrow">{kindKnown ? detail.kind.toUpperCase() : "KIND FOLLOWS THE FILE"}</span>
      <span className="faint">{detail.currentVersion ? "No cover yet" : "No file yet"}</span>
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
  return (
    <p className="item-editor__warn">
      v{version.versionNo} holds {plural(version.artifacts.length, "file", "files")} and none of them playable — that upload
      never finished or failed. Upload the master again; reps get nothing from this one.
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
  const field = useRef<HTMLInputElement>(null);
  return (
    <section className="panel item-editor__panel" aria-label="The file reps will get">
      <Cover detail={detail} />
      <h3 className="eyebrow">The file reps will get</h3>
      <WhatRepsGet detail={detail} />
      <p className="faint">
        Upload the master. The server derives the 1080p proxy and the thumbnail; a rep never downloads the master. The item’s{" "}
        <strong>kind follows the file</strong> — a still makes it an image, a PDF a deck — so a new item counts as a video
        only until something else is uploaded.
      </p>
      <input
        ref={field}
        type="file"
        aria-label="Upload the master"
        disabled={editor.busy}
        onChange={(event) => {
          const file = event.target.files?.[0];
          // Emptied at once, so the same file can be chosen again after a failure.
          void editor.uploadFile(file).finally(() => {
            if (field.current) field.current.value = "";
          });
        }}
      />
      {editor.upload && <UploadMeter upload={editor.upload} />}
    </section>
  );
}
