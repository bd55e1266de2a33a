// @vitest-environment jsdom
import { zItemTags, type ArtifactRef, type ItemKind, type Measurements, type PurgeResult } from "@orvane/shared";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ApiClient } from "../../../api/client.ts";
import { initialState } from "../../../state/state.ts";
import { PresenterStoreContext } from "../../../state/store/react.ts";
import { fakeStore } from "../../testing/fakeStore.ts";
import type { StudioItemDetail, UploadProgress, UploadedArtifact } from "../../../state/store/studio.ts";
import { ItemEditor } from "./ItemEditor.tsx";

const uploads = vi.hoisted(() => ({
  run: null as null | ((file: File, onProgress: (progress: UploadProgress) => void) => Promise<UploadedArtifact>),
  versions: [] as string[],
}));
vi.mock("../../../state/store/upload.ts", () => ({
  uploadArtifact: (
    _api: unknown,
    _platform: unknown,
    _itemId: string,
    versionId: string,
    file: File,
    onProgress: (progress: UploadProgress) => void,
  ) => {
    uploads.versions.push(versionId);
    return uploads.run!(file, onProgress);
  },
}));

afterEach(cleanup);

const source = (id: string): ArtifactRef => ({
  id,
  role: "source",
  filename: `${id}.mp4`,
  mime: "video/mp4",
  sizeBytes: 10,
  checksumSha256: "a".repeat(64),
  durationMs: null,
  width: null,
  height: null,
  pageCount: null,
});

const emptyFirstVersion = { id: "ver_1", versionNo: 1, changelog: "First version", isCurrent: true, publishedAt: null, artifacts: [] };

function detailOf(overrides: Partial<StudioItemDetail> = {}): StudioItemDetail {
  return {
    id: "itm_1",
    title: "Harbour Lights",
    kind: "video",
    summary: "Night shoot",
    clientName: "Port Authority",
    status: "draft",
    tags: zItemTags.parse({
      facets: { sectors: ["sports"], deliveryTypes: ["film-animation"], years: [2024] },
      signals: { crowdPleaser: 4, wowFactor: 5, audienceFit: ["c-suite"], showWhen: "Opening a pitch" },
    }),
    currentVersion: { id: "ver_1", versionNo: 1, changelog: "First cut", isCurrent: true, publishedAt: null, artifacts: [source("a1")] },
    updatedAt: new Date().toISOString(),
    coverUrl: null,
    playableArtifacts: 1,
    ...overrides,
  };
}

/** A library server in miniature: the item it holds, the calls it received, and failures on demand. */
function fakeLibrary(initial: StudioItemDetail) {
  let item = initial;
  const calls: { method: string; path: string; body?: unknown }[] = [];
  const failing = new Map<string, string>();
  const api = {
    baseUrl: "http://library.test",
    getJson: vi.fn(async (path: string) => {
      calls.push({ method: "GET", path });
      return structuredClone(item);
    }),
    sendJson: vi.fn(async (method: string, path: string, body?: unknown) => {
      calls.push({ method, path, body });
      const failure = failing.get(`${method} ${path}`);
      if (failure) throw new Error(failure);
      if (method === "POST" && path.endsWith("/versions")) return { id: "ver_2", versionNo: 2 };
      if (method === "DELETE" && path.endsWith("/purge")) {
        return { id: item.id, title: item.title, versions: 1, files: 3, filesLeft: 0, viewings: 2, devices: 1 } satisfies PurgeResult;
      }
      return { id: item.id, status: item.status };
    }),
  };
  return {
    api: api as unknown as ApiClient,
    calls,
    failing,
    replace: (next: StudioItemDetail) => (item = next),
  };
}

function renderEditor(detail: StudioItemDetail, role: "admin" | "operator" = "admin") {
  const library = fakeLibrary(detail);
  const fake = fakeStore({
    ...initialState(),
    status: "ready",
    user: { id: "u1", name: "Alex", email: "alex@example.test", role, mustChangePassword: false },
  });
  const refreshCatalogue = vi.fn(async () => {});
  fake.serve(library.api);
  Object.assign(fake.store, { refreshCatalogue });
  const onClose = vi.fn();
  render(
    <PresenterStoreContext.Provider value={fake.store}>
      <ItemEditor itemId={detail.id} onClose={onClose} />
    </PresenterStoreContext.Provider>,
  );
  return { library, refreshCatalogue, onClose };
}

const button = (name: string) => screen.getByRole("button", { name });
const loaded = (title = "Harbour Lights") => screen.findByRole("heading", { name: title });

describe("ItemEditor: what reps will get", () => {
  it("shows an item whose only upload never committed as kind-unknown with nothing playable", async () => {
    renderEditor(detailOf({ playableArtifacts: 0 }));
    await loaded();

    expect(screen.getByText("KIND FOLLOWS THE FILE")).toBeTruthy();
    expect(
      screen.getByText(
        "v1 holds 1 file and none of them playable — that upload never finished or failed. Upload the master again; reps get nothing from this one.",
      ),
    ).toBeTruthy();
  });

  it("counts the current version's files when the server leaves the playable count out", async () => {
    const version = { id: "ver_1", versionNo: 2, changelog: "Recut", isCurrent: true, publishedAt: null, artifacts: [source("a1"), source("a2")] };
    renderEditor(detailOf({ playableArtifacts: undefined, currentVersion: version }));
    await loaded();

    expect(screen.getByText("v2 · 2 files a rep can play · Recut")).toBeTruthy();
    expect(screen.getByText("VIDEO")).toBeTruthy();
    expect(screen.getByText(/^Draft · v2 · updated just now$/)).toBeTruthy();
  });

  it.each([
    { case: "a new item, whose first version holds nothing", version: emptyFirstVersion, playable: 0, says: "Nothing uploaded yet, so this cannot be published. Start by choosing its master below." },
    { case: "an item whose only upload never landed", version: undefined, playable: 0, says: /^v1 holds 1 file and none of them playable/ },
    { case: "an item without a version", version: null, playable: 0, says: "Nothing uploaded yet, so this cannot be published." },
  ])("offers no publishing for $case, and says why", async ({ version, playable, says }) => {
    renderEditor(detailOf({ ...(version !== undefined ? { currentVersion: version } : {}), playableArtifacts: playable }));
    await loaded();

    expect(screen.getByText(says)).toBeTruthy();
    expect((button("Publish to reps") as HTMLButtonElement).disabled).toBe(true);
    expect(button("Publish to reps").title).toBe("Upload a file first — a published item with nothing to play never reaches a rep");
  });

  it("draws nothing in the warning colour on a new item", async () => {
    renderEditor(detailOf({ currentVersion: emptyFirstVersion, playableArtifacts: 0 }));
    await loaded();

    expect(document.querySelector(".item-editor__warn")).toBeNull();
    expect(screen.getByText("No file yet")).toBeTruthy();
  });
});

describe("ItemEditor: saving", () => {
  it("sends the edited fields with every other facet and signal as it came", async () => {
    const { library, refreshCatalogue } = renderEditor(detailOf());
    await loaded();
    expect((button("Saved") as HTMLButtonElement).disabled).toBe(true);

    fireEvent.change(screen.getByLabelText("Summary"), { target: { value: "" } });
    fireEvent.change(screen.getByLabelText("Deal closer"), { target: { value: "3" } });
    fireEvent.change(screen.getByLabelText("Show it when"), { target: { value: "" } });
    fireEvent.click(within(screen.getByRole("group", { name: "Sector" })).getByRole("button", { name: "Sports" }));
    fireEvent.click(within(screen.getByRole("group", { name: "Region" })).getByRole("button", { name: "Europe" }));
    fireEvent.click(button("Save changes"));

    await screen.findByText("Saved. Reps pick this up on their next sync.");
    const patch = library.calls.find((call) => call.method === "PATCH")!;
    expect(patch).toEqual({
      method: "PATCH",
      path: "/api/items/itm_1",
      body: {
        title: "Harbour Lights",
        summary: null,
        tags: {
          facets: { sectors: [], serviceLines: [], regions: ["europe"], deliveryTypes: ["film-animation"], projectScales: [], clientTypes: [], years: [2024] },
          signals: {
            crowdPleaser: 4, dealCloser: 3, wowFactor: 5, technicalDepth: null,
            audienceFit: ["c-suite"], answersObjection: [], budgetBand: [], showWhen: null, avoidWhen: null,
          },
        },
      },
    });
    expect(refreshCatalogue).toHaveBeenCalled();
  });

  it("publishes with the status alone changed, and keeps the edits when saving fails", async () => {
    const { library } = renderEditor(detailOf());
    await loaded();
    fireEvent.click(button("Publish to reps"));
    await waitFor(() => expect(library.calls.some((call) => (call.body as { status?: string })?.status === "published")).toBe(true));

    library.failing.set("PATCH /api/items/itm_1", "The title is already taken");
    fireEvent.change(screen.getByLabelText("Title"), { target: { value: "Harbour Lights II" } });
    fireEvent.click(button("Save changes"));

    await screen.findByText("The title is already taken");
    expect((screen.getByLabelText("Title") as HTMLInputElement).value).toBe("Harbour Lights II");
    expect(button("Save changes")).toBeTruthy();
  });
});

describe("ItemEditor: removing and destroying", () => {
  it("enables Delete for ever only for the exact title, letter case included, and reports what went", async () => {
    const { library, refreshCatalogue } = renderEditor(detailOf());
    await loaded();
    fireEvent.click(button("Delete for ever"));
    const typed = screen.getByLabelText("Type the item's name to confirm deleting it for ever");
    const confirm = () => screen.getAllByRole("button", { name: "Delete for ever" }).at(-1) as HTMLButtonElement;

    fireEvent.change(typed, { target: { value: "harbour lights" } });
    expect(confirm().disabled).toBe(true);
    fireEvent.change(typed, { target: { value: "  Harbour Lights " } });
    expect(confirm().disabled).toBe(false);
    fireEvent.click(confirm());

    await screen.findByRole("heading", { name: "Deleted for ever" });
    expect(library.calls.at(-1)).toMatchObject({ method: "DELETE", path: "/api/items/itm_1/purge" });
    expect(screen.getByText(/is gone/).textContent).toBe(
      "Harbour Lights is gone: 1 version and 3 files removed from storage. The 2 records of it being shown went with it. The one active laptop deletes their own copies on their next sync.",
    );
    expect(refreshCatalogue).toHaveBeenCalled();
  });

  it("keeps destroying to administrators", async () => {
    renderEditor(detailOf(), "operator");
    await loaded();
    expect(screen.queryByRole("button", { name: "Delete for ever" })).toBeNull();
    expect(button("Remove from catalogue")).toBeTruthy();
  });

  it("archives after the confirmation and offers to put the item back", async () => {
    const { library } = renderEditor(detailOf());
    await loaded();
    fireEvent.click(button("Remove from catalogue"));
    library.replace(detailOf({ status: "archived" }));
    fireEvent.click(button("Remove it"));

    await screen.findByText(/^Removed from the catalogue\. Reps stop seeing it/);
    expect(library.calls.some((call) => call.method === "DELETE" && call.path === "/api/items/itm_1")).toBe(true);
    fireEvent.click(button("Put back in the catalogue"));
    await screen.findByText("Back in the catalogue as a draft. Publish it when you want reps to see it again.");
    expect(library.calls.at(-2)).toMatchObject({ method: "PATCH", body: { status: "draft" } });
  });
});

describe("ItemEditor: versions and uploads", () => {
  beforeEach(() => {
    uploads.run = null;
    uploads.versions = [];
  });

  it("opens a new version only with a changelog of three characters or more", async () => {
    const { library } = renderEditor(detailOf());
    await loaded();
    const changelog = screen.getByLabelText("Changelog");

    fireEvent.change(changelog, { target: { value: " ab " } });
    expect((button("Open a new version") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(changelog, { target: { value: " abc " } });
    fireEvent.click(button("Open a new version"));

    await screen.findByText("Version 2 opened. Upload a file into it. Reps keep v1 until you publish v2.");
    expect(library.calls.find((call) => call.path.endsWith("/versions"))?.body).toEqual({ changelog: "abc" });
    expect((changelog as HTMLInputElement).value).toBe("");
  });

  it("shows progress, then names the kind the server decided from the file, keeping unsaved edits", async () => {
    const { library, refreshCatalogue } = renderEditor(detailOf({ kind: "video" }));
    await loaded();
    fireEvent.change(screen.getByLabelText("Title"), { target: { value: "Harbour at night" } });
    let finish: (measured: Measurements) => void = () => {};
    uploads.run = (file, onProgress) => {
      onProgress({ phase: "sending", percent: 42, loaded: 42, total: file.size });
      return new Promise((resolve) => (finish = (measurements) => resolve({ artifactId: "a9", measurements })));
    };
    const field = screen.getByLabelText("Upload the master") as HTMLInputElement;

    fireEvent.change(field, { target: { files: [new File([new Uint8Array(2048)], "still.png", { type: "image/png" })] } });
    expect(await screen.findByText("Uploading 42%")).toBeTruthy();
    expect(screen.getByRole("progressbar", { name: "Upload progress" }).getAttribute("aria-valuenow")).toBe("42");
    library.replace(detailOf({ kind: "image" as ItemKind }));
    finish({ durationMs: null, width: 64, height: 48, pageCount: null });

    await screen.findByText(
      "Uploaded as an image (64×48). The server is making its thumbnail — it appears in the library when that is done.",
    );
    expect(screen.queryByRole("progressbar")).toBeNull();
    expect((screen.getByLabelText("Title") as HTMLInputElement).value).toBe("Harbour at night");
    expect(refreshCatalogue).toHaveBeenCalled();
  });

  it("reports a refused upload as the notice and lets the same file be chosen again", async () => {
    renderEditor(detailOf());
    await loaded();
    uploads.run = async () => {
      throw new Error("Storage rejected the upload (422): The file's checksum does not match.");
    };
    const field = screen.getByLabelText("Upload the master") as HTMLInputElement;

    fireEvent.change(field, { target: { files: [new File(["x"], "clip.mp4", { type: "video/mp4" })] } });

    await screen.findByText("Storage rejected the upload (422): The file's checksum does not match.");
    expect(screen.queryByRole("alert")).toBeNull();
    await waitFor(() => expect(field.value).toBe(""));
    expect(field.disabled).toBe(false);
  });

  const live = { status: "published" as const, currentVersion: { ...detailOf().currentVersion!, publishedAt: "2026-03-01T09:00:00.000Z" } };
  const opened = (playableArtifacts: number) => ({ id: "ver_2", versionNo: 2, changelog: "Night cut", isCurrent: false, publishedAt: null, artifacts: playableArtifacts ? [source("a2")] : [], playableArtifacts });
  const landed = (measurements: Measurements = { durationMs: null, width: null, height: null, pageCount: null }) => async () => ({ artifactId: "a9", measurements });

  it("keeps reps on the live version while an opened one takes the upload, then publishes it by name", async () => {
    const { library } = renderEditor(detailOf({ ...live, openVersion: opened(0) }));
    await loaded();

    expect(screen.getByText("v2 is open · Night cut. Choose its master below. Reps keep v1 until you publish it.")).toBeTruthy();
    expect((button("Publish v2 to reps") as HTMLButtonElement).disabled).toBe(true);
    expect(button("Publish v2 to reps").title).toBe("Upload a file into v2 first — reps keep v1 until then");
    expect((button("Open a new version") as HTMLButtonElement).disabled).toBe(true);

    uploads.run = landed();
    library.replace(detailOf({ ...live, openVersion: opened(1) }));
    fireEvent.change(screen.getByLabelText("Upload the master"), { target: { files: [new File(["x"], "night.mp4", { type: "video/mp4" })] } });
    await screen.findByText(/Reps keep v1 until you publish v2\.$/);
    expect(uploads.versions).toEqual(["ver_2"]);
    expect(screen.queryByRole("alertdialog", { name: "Replace the master" })).toBeNull();

    fireEvent.click(button("Publish v2 to reps"));
    await screen.findByText("Saved. Reps pick this up on their next sync.");
    expect(library.calls.find((call) => call.method === "PATCH")?.body).toMatchObject({ status: "published" });
  });

  it("asks before replacing the master reps have, and turns to a new version instead when asked", async () => {
    renderEditor(detailOf(live));
    await loaded();
    uploads.run = landed();
    const choose = () =>
      fireEvent.change(screen.getByLabelText("Upload the master"), { target: { files: [new File(["x"], "fixed.mp4", { type: "video/mp4" })] } });

    choose();
    const question = screen.getByRole("alertdialog", { name: "Replace the master" });
    expect(question.textContent).toContain("Reps have v1 now: every laptop downloads the new file again on its next sync");
    expect(uploads.versions).toEqual([]);
    fireEvent.click(within(question).getByRole("button", { name: "Open a new version instead" }));
    expect(screen.queryByRole("alertdialog", { name: "Replace the master" })).toBeNull();
    expect(document.activeElement).toBe(screen.getByLabelText("Changelog"));

    choose();
    fireEvent.click(button("Replace the master"));
    await screen.findByText(/^Uploaded as a video\./);
    expect(uploads.versions).toEqual(["ver_1"]);
  });
});
