import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiClient, type TokenStore } from "../../api/client.ts";
import { scriptSha256OfFile } from "../../platform/file-hash.ts";
import { uploadArtifact, type FileHashing, type UploadProgress } from "./upload.ts";

// Storage failing part-way through a transfer cannot be produced by a real server on cue;
// the happy path runs against the reference server in a real browser.

const BASE = "http://library.test";
const MB = 1024 * 1024;

const hashing: FileHashing = { sha256File: scriptSha256OfFile };

const tokens: TokenStore = { read: async () => "token", write: async () => {}, clear: async () => {} };

type StorageScript = (request: FakeStorageRequest) => void;

/** Stands in for the browser's XHR: plays a script of upload progress and an ending. */
class FakeStorageRequest {
  static script: StorageScript = (request) => request.answer(200, "");
  static sent: { method: string; url: string; headers: Record<string, string>; body: unknown }[] = [];

  upload: { onprogress: ((event: ProgressEvent) => void) | null } = { onprogress: null };
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  onabort: (() => void) | null = null;
  status = 0;
  responseText = "";
  private method = "";
  private url = "";
  private headers: Record<string, string> = {};

  open(method: string, url: string) {
    this.method = method;
    this.url = url;
  }
  setRequestHeader(name: string, value: string) {
    this.headers[name] = value;
  }
  send(body: unknown) {
    FakeStorageRequest.sent.push({ method: this.method, url: this.url, headers: this.headers, body });
    FakeStorageRequest.script(this);
  }
  progress(loaded: number, total: number) {
    this.upload.onprogress?.({ lengthComputable: true, loaded, total } as ProgressEvent);
  }
  answer(status: number, text: string) {
    this.status = status;
    this.responseText = text;
    this.onload?.();
  }
}

function stubLibrary(): string[] {
  const calls: string[] = [];
  vi.stubGlobal("fetch", async (url: string, init: RequestInit = {}) => {
    calls.push(`${init.method ?? "GET"} ${url.slice(BASE.length)} ${typeof init.body === "string" ? init.body : ""}`);
    const body = url.endsWith("/api/artifacts/upload")
      ? { artifactId: "art-1", storageKey: "k", uploadUrl: "/storage/put/signed" }
      : { id: "art-1", status: "uploaded" };
    return new Response(JSON.stringify(body), { status: 200 });
  });
  return calls;
}

beforeEach(() => {
  FakeStorageRequest.sent = [];
  vi.stubGlobal("XMLHttpRequest", FakeStorageRequest);
});

afterEach(() => {
  vi.unstubAllGlobals();
});

const file = (size: number, name = "film.mov", type = "") => new File([new Uint8Array(size)], name, { type });

describe("uploadArtifact", () => {
  it("announces and sends an untyped file as octet-stream, reports whole percents once each, and commits", async () => {
    const calls = stubLibrary();
    FakeStorageRequest.script = (request) => {
      for (const loaded of [0, 10, 11, 500, 501, 1000]) request.progress(loaded, 1000);
      request.answer(200, "");
    };
    const reports: UploadProgress[] = [];

    const result = await uploadArtifact(new ApiClient(BASE, tokens), hashing, "item-1", "ver-1", file(1000), (p) => reports.push(p));

    expect(result.artifactId).toBe("art-1");
    expect(JSON.parse(calls[0]!.split(" ").slice(2).join(" "))).toMatchObject({
      role: "source",
      filename: "film.mov",
      mime: "application/octet-stream",
      sizeBytes: 1000,
      checksumSha256: "541b3e9daa09b20bf85fa273e5cbd3e80185aa4ec298e765db87742b70138a53",
    });
    expect(FakeStorageRequest.sent).toEqual([
      {
        method: "PUT",
        url: `${BASE}/storage/put/signed`,
        headers: { "content-type": "application/octet-stream" },
        body: expect.any(File),
      },
    ]);
    expect(calls[1]).toBe(
      'POST /api/artifacts/art-1/commit {"durationMs":null,"width":null,"height":null,"pageCount":null}',
    );
    expect(reports.filter((p) => p.phase === "sending").map((p) => p.percent)).toEqual([0, 1, 50, 100]);
    expect(reports.filter((p) => p.phase === "reading").at(-1)).toEqual({
      phase: "reading",
      percent: 100,
      loaded: 1000,
      total: 1000,
    });
  });

  it.each([
    {
      case: "storage refusing with a JSON sentence half-way",
      script: (request: FakeStorageRequest) => {
        request.progress(1.5 * MB, 3 * MB);
        request.answer(403, JSON.stringify({ error: "The signature has expired" }));
      },
      message: "Storage rejected the upload (403): The signature has expired — after 0:00, with 1.5 MB of 3.0 MB (50%) sent.",
    },
    {
      case: "storage refusing with an HTML page",
      script: (request: FakeStorageRequest) => request.answer(502, "<html>Bad gateway</html>"),
      message: "Storage rejected the upload (502) — after 0:00, with 0 B of 3.0 MB (0%) sent.",
    },
    {
      case: "the connection dropping",
      script: (request: FakeStorageRequest) => {
        request.progress(MB, 3 * MB);
        request.onerror?.();
      },
      message:
        "The upload could not reach storage: the connection was lost after 1.0 MB of 3.0 MB (33%) sent, 0:00 into the transfer. Nothing was stored, so the file has to go up again.",
    },
    {
      case: "the send being cancelled",
      script: (request: FakeStorageRequest) => request.onabort?.(),
      message: "The upload was cancelled",
    },
  ])("fails on $case with the figures this machine observed and commits nothing", async ({ script, message }) => {
    const calls = stubLibrary();
    FakeStorageRequest.script = script;

    await expect(uploadArtifact(new ApiClient(BASE, tokens), hashing, "item-1", "ver-1", file(3 * MB))).rejects.toThrow(message);
    expect(calls.filter((call) => call.includes("/commit"))).toEqual([]);
  });

  it("hashes an empty file to the digest of no bytes and reports reading at 100 %", async () => {
    const calls = stubLibrary();
    FakeStorageRequest.script = (request) => request.answer(200, "");
    const reports: UploadProgress[] = [];

    await uploadArtifact(new ApiClient(BASE, tokens), hashing, "item-1", "ver-1", file(0, "empty.png", "image/png"), (p) =>
      reports.push(p),
    );

    expect(calls[0]).toContain('"checksumSha256":"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"');
    expect(reports.at(-1)).toEqual({ phase: "reading", percent: 100, loaded: 0, total: 0 });
  });
});
