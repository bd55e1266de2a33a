import { execFile } from "node:child_process";
import { createHash, randomBytes } from "node:crypto";
import { mkdirSync, writeFileSync, existsSync, statSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { dirname, join } from "node:path";
import { promisify } from "node:util";
import Database from "better-sqlite3";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startDesktopSession, waitFor, type DesktopSession } from "../../../test-support/desktop-session.ts";
import { startShellDriver, type ShellDriver } from "../../../test-support/shell-driver.ts";
import { invoke, type Outcome } from "./page.ts";

const EMPTY_SHA256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const ABC_SHA256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

let session: DesktopSession;
let shell: ShellDriver;
let blobs: string;

beforeAll(async () => {
  session = await startDesktopSession();
  shell = await startShellDriver(session);
  await shell.driver.manage().setTimeouts({ script: 30_000 });
  blobs = join(session.dataHome, "com.orvanestudios.presenter", "blobs");
});

afterAll(async () => {
  await shell?.stop();
  await session?.stop();
});

const call = (command: string, args?: unknown): Promise<Outcome> => invoke(shell.driver, command, args);
const runTool = (tool: string, args: string[]) => promisify(execFile)(tool, args, { env: session.env });

/** The request of a transfer of `bytes`, served at `${base}/${name}`. */
const transferOf = (name: string, bytes: Buffer, base: string) => ({
  key: `item-${name}:v1`,
  itemId: `item-${name}`,
  versionId: "v1",
  artifactId: `art-${name}`,
  url: `${base}/${name}`,
  thumbnailUrl: null,
  totalBytes: bytes.length,
  checksumSha256: createHash("sha256").update(bytes).digest("hex"),
  mime: "image/png",
  filename: `${name}.png`,
});

describe("the command bridge", () => {
  it.each([
    ["sha256_hex", { payload: [] }, { ok: EMPTY_SHA256 }],
    ["sha256_hex", { payload: [97, 98, 99] }, { ok: ABC_SHA256 }],
    [
      "sha256_hex",
      { payload: [1, 256] },
      { error: "invalid call to sha256_hex: argument payload must be an array of byte values 0-255" },
    ],
    [
      "sha256_hex",
      { payload: [-1] },
      { error: "invalid call to sha256_hex: argument payload must be an array of byte values 0-255" },
    ],
    ["sha256_hex", {}, { error: "invalid call to sha256_hex: missing argument payload" }],
    ["no_such_command", {}, { error: "unknown command: no_such_command" }],
    [
      "state_write",
      { catalogue: 5, library: null, accounts: null },
      { error: "invalid call to state_write: argument catalogue must be text or null" },
    ],
  ])("%s %j answers %j", async (command, args, expected) => {
    expect(await call(command, args)).toEqual(expected);
  });

  it("hands each part of the state back as the JSON it was written, keeping a part not given", async () => {
    const none = { catalogue: null, library: null, accounts: null, record: null };
    expect(await call("state_read")).toEqual({ ok: none });
    expect(await call("state_write", { catalogue: '{"items":["kept as is ✓"]}', library: "[1,2]", accounts: null })).toEqual({ ok: null });
    expect(await call("state_write", { catalogue: null, library: "[3]", accounts: null })).toEqual({ ok: null });
    expect(await call("state_read")).toEqual({ ok: { ...none, catalogue: { items: ["kept as is ✓"] }, library: [3] } });
    expect(await call("state_write", { catalogue: null, library: "not json", accounts: null })).toEqual({
      error: "could not store the state: a part is not JSON",
    });
    expect(await call("state_read")).toEqual({ ok: { ...none, catalogue: { items: ["kept as is ✓"] }, library: [3] } });
  });

  it("stores, replaces and deletes secrets in the session's keyring", async () => {
    expect(await call("secret_get", { key: "never-written" })).toEqual({ ok: null });
    expect(await call("secret_delete", { key: "never-written" })).toEqual({ ok: null });
    expect(await call("secret_set", { key: "tokens", value: "first" })).toEqual({ ok: null });
    expect(await call("secret_set", { key: "tokens", value: "second" })).toEqual({ ok: null });
    expect(await call("secret_get", { key: "tokens" })).toEqual({ ok: "second" });
    expect(await call("secret_delete", { key: "tokens" })).toEqual({ ok: null });
    expect(await call("secret_get", { key: "tokens" })).toEqual({ ok: null });
  });

  it("fails a deletion the locked keyring refuses, hides the token it kept, and deletes it once it opens", async () => {
    const keyringHolds = async (key: string): Promise<boolean> => {
      // It prints an item's attributes on its error stream.
      const { stdout, stderr } = await runTool("secret-tool", ["search", "--all", "service", "com.orvanestudios.presenter", "account", key]);
      return `${stdout}${stderr}`.includes(`attribute.account = ${key}`);
    };
    expect(await call("secret_set", { key: "kept-token", value: "refresh" })).toEqual({ ok: null });
    await session.lockKeyring();

    const refused = await call("secret_delete", { key: "kept-token" });
    expect(refused).toEqual({ error: expect.stringMatching(/^could not delete credential: /) as unknown });
    expect(await keyringHolds("kept-token")).toBe(true);
    expect(await call("secret_get", { key: "kept-token" })).toEqual({ ok: null });

    await session.unlockKeyring();
    // The next call the keyring answers finishes the deletion it owed.
    expect(await call("secret_get", { key: "never-written" })).toEqual({ ok: null });
    expect(await keyringHolds("kept-token")).toBe(false);
    expect(await call("secret_get", { key: "kept-token" })).toEqual({ ok: null });
    expect(await call("secret_set", { key: "kept-token", value: "signed in again" })).toEqual({ ok: null });
    expect(await call("secret_get", { key: "kept-token" })).toEqual({ ok: "signed in again" });
  });

  it("lists stored files, forgetting rows whose file has gone", async () => {
    const kept = join(blobs, "item1-v1-a.bin");
    const gone = join(blobs, "item2-v1-a.bin");
    writeFileSync(kept, "12345");
    const db = new Database(join(dirname(blobs), "presenter.db"));
    const insert = db.prepare(
      "INSERT INTO blobs (handle, item_id, version_id, artifact_id, size_bytes, checksum_sha256, mime, filename, verified_at) VALUES (?, ?, 'v1', 'a', 5, 'aa', 'video/mp4', 'clip.mp4', ?)",
    );
    insert.run(kept, "item1", "100");
    insert.run(gone, "item2", "200");
    db.close();

    expect(await call("blob_list")).toEqual({
      ok: [
        {
          itemId: "item1",
          versionId: "v1",
          artifactId: "a",
          handle: kept,
          sizeBytes: 5,
          checksumSha256: "aa",
          mime: "video/mp4",
          filename: "clip.mp4",
          verifiedAt: "100",
        },
      ],
    });

    writeFileSync(join(blobs, "item1-v1-a.thumb.jpg"), "jpg");
    expect(await call("blob_delete", { handle: kept })).toEqual({ ok: null });
    expect(existsSync(kept)).toBe(false);
    expect(existsSync(join(blobs, "item1-v1-a.thumb.jpg"))).toBe(false);
    expect(await call("blob_list")).toEqual({ ok: [] });
  });

  it("purges every file of an item, and a hostile id reaches nothing outside the blob folder", async () => {
    // File names escape every id byte but letters, digits and "-", and join the parts with "__".
    writeFileSync(join(blobs, "item_2f3__v1__a.bin"), "1234");
    writeFileSync(join(blobs, "item_2f3__v1__a.thumb.jpg"), "12");
    writeFileSync(join(blobs, "item_2f3__v2__a.part"), "1");
    // An item whose id begins with the other's keeps its files.
    writeFileSync(join(blobs, "item_2f3-b__v1__a.bin"), "other item");
    expect(await call("blob_delete_item", { itemId: "item/3" })).toEqual({
      ok: { files: 3, bytes: 7, filesLeft: 0 },
    });
    expect(existsSync(join(blobs, "item_2f3-b__v1__a.bin"))).toBe(true);

    const outside = join(session.dataHome, "x-v1-a.bin");
    mkdirSync(dirname(outside), { recursive: true });
    writeFileSync(outside, "outside");
    for (const itemId of ["../../x", "../x", "a/b", "é"]) {
      expect(await call("blob_delete_item", { itemId })).toEqual({ ok: { files: 0, bytes: 0, filesLeft: 0 } });
    }
    expect(existsSync(outside)).toBe(true);
  });

  it("relays page events untouched to every window", async () => {
    const payload = { blank: false, kind: "deck", deckPage: 3, title: "“Quarterly” </script>" };
    const received = await shell.driver.executeAsyncScript<unknown>(
      `const [payload, done] = arguments;
       const bridge = window.__ORVANE_BRIDGE__;
       const unlisten = bridge.listen("stage-state", (got) => { unlisten(); done(got); });
       bridge.emit("stage-state", payload);`,
      payload,
    );
    expect(received).toEqual(payload);
  });

  it("reports a transfer's progress while its body is still arriving", async () => {
    const bytes = randomBytes(512 * 1024);
    let release = () => {};
    const released = new Promise<void>((resolve) => (release = resolve));
    const server: Server = createServer((_request, response) => {
      response.writeHead(200, { "Content-Length": bytes.length }).write(bytes.subarray(0, bytes.length / 2));
      void released.then(() => response.end(bytes.subarray(bytes.length / 2)));
    });
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    const request = transferOf("slow", bytes, `http://127.0.0.1:${(server.address() as AddressInfo).port}`);
    try {
      const shownWhileHeld = await shell.driver.executeAsyncScript<number>(
        `const [request, done] = arguments;
         const bridge = window.__ORVANE_BRIDGE__;
         const unlisten = bridge.listen("download-progress", ({ phase, bytesDone }) => {
           if (phase === "downloading" && bytesDone > 0) { unlisten(); done(bytesDone); }
         });
         window.slowTransfer = bridge.invoke("download_artifact", { request });`,
        request,
      );
      expect(shownWhileHeld).toBeGreaterThan(0);
      expect(shownWhileHeld).toBeLessThanOrEqual(bytes.length / 2);
      release();
      const answer = await shell.driver.executeAsyncScript<string>(
        "const done = arguments[0]; window.slowTransfer.then(({ blob }) => done(blob.artifactId), (error) => done(error.message));",
      );
      expect(answer).toBe("art-slow");
    } finally {
      release();
      server.close();
    }
  });

  it("reports each of several transfers at once with its phases in order", async () => {
    const files = ["a", "b", "c"].map((name) => ({ name, bytes: randomBytes(256 * 1024 + name.charCodeAt(0)) }));
    const server: Server = createServer((request, response) => {
      const file = files.find(({ name }) => request.url === `/${name}`);
      response.writeHead(file ? 200 : 404, { "Content-Length": file?.bytes.length ?? 0 }).end(file?.bytes);
    });
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    const base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
    const requests = files.map(({ name, bytes }) => transferOf(name, bytes, base));
    try {
      // Each answer carries the phases its page had seen when it arrived: progress may wait a moment
      // to share a delivery, but never arrives after the answer to its transfer.
      const answers = await shell.driver.executeAsyncScript<{ artifactId: string; phases: string[] }[]>(
        `const [requests, done] = arguments;
         const bridge = window.__ORVANE_BRIDGE__;
         const phases = {};
         const unlisten = bridge.listen("download-progress", ({ key, phase }) => (phases[key] ??= []).push(phase));
         Promise.all(requests.map((request) => bridge.invoke("download_artifact", { request }).then(
           ({ blob }) => ({ artifactId: blob.artifactId, phases: [...(phases[request.key] ?? [])] }),
           (error) => ({ artifactId: error.message, phases: [] }))))
           .then((answers) => { unlisten(); done(answers); });`,
        requests,
      );
      expect(answers.map(({ artifactId }) => artifactId)).toEqual(["art-a", "art-b", "art-c"]);
      for (const [index, { key }] of requests.entries()) {
        const phases = answers[index]!.phases.filter((phase, at, all) => phase !== all[at - 1]);
        expect(phases, key).toEqual(["connecting", "downloading", "verifying", "storing"]);
      }
    } finally {
      server.close();
    }
  });

  it("answers the Stage's window commands while six transfers stall, and a cancel ends a stalled one at once", async () => {
    const bytes = randomBytes(256 * 1024);
    let release = () => {};
    const released = new Promise<void>((resolve) => (release = resolve));
    const stalled = new Set<string>();
    const server: Server = createServer((request, response) => {
      response.writeHead(200, { "Content-Length": bytes.length }).write(bytes.subarray(0, 1024));
      stalled.add(request.url ?? "");
      void released.then(() => response.end(bytes.subarray(1024)));
    });
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    const base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
    const requests = [0, 1, 2, 3, 4, 5].map((n) => transferOf(`stalled${n}`, bytes, base));
    const answers = () => shell.driver.executeScript<Record<string, string>>("return window.stalledAnswers;");
    try {
      await shell.driver.executeScript(
        `const [requests] = arguments;
         window.stalledAnswers = {};
         window.stalledTransfers = Promise.all(requests.map((request) =>
           window.__ORVANE_BRIDGE__.invoke("download_artifact", { request }).then(
             () => (window.stalledAnswers[request.key] = "stored"),
             (error) => (window.stalledAnswers[request.key] = error.message))));`,
        requests,
      );
      // As many as the transfers' own lane runs at once reach the server; the rest wait their turn.
      await waitFor("the transfer lane full of stalled transfers", () => (stalled.size >= 4 ? true : undefined));

      expect(await call("open_stage_window")).toEqual({ ok: null });
      expect(await call("close_stage_window")).toMatchObject({ ok: { existed: true } });
      expect(await answers()).toEqual({});

      const first = requests.find((request) => stalled.has(`/${request.url.split("/").pop()}`))!;
      expect(await call("cancel_download", { key: first.key })).toEqual({ ok: null });
      const cancelled = await waitFor("the cancelled transfer's answer", async () => (await answers())[first.key]);
      expect(cancelled).toBe("download cancelled");
      expect(Object.keys(await answers())).toEqual([first.key]);
    } finally {
      release();
      await shell.driver.executeAsyncScript("const done = arguments[0]; window.stalledTransfers.then(done, done);");
      server.close();
    }
  });

  it("never puts more than a file's declared size on the disk, whatever the server sends", async () => {
    const declared = randomBytes(64 * 1024);
    const flood = randomBytes(1024 * 1024);
    const server: Server = createServer((_request, response) => {
      // No length declared: the body simply goes on past the file.
      response.writeHead(200);
      response.write(declared);
      for (let i = 0; i < 8; i++) response.write(flood);
      response.end();
    });
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    const request = transferOf("flood", declared, `http://127.0.0.1:${(server.address() as AddressInfo).port}`);
    const partial = join(blobs, "item-flood__v1__art-flood.part");
    let largest = 0;
    let watching = true;
    const watch = (async () => {
      while (watching) {
        if (existsSync(partial)) largest = Math.max(largest, statSync(partial, { throwIfNoEntry: false })?.size ?? 0);
        await new Promise((resolve) => setTimeout(resolve, 2));
      }
    })();
    try {
      expect(await call("download_artifact", { request })).toEqual({
        error: "network error: the server sent more than the 65536 bytes of the file",
      });
    } finally {
      watching = false;
      await watch;
      server.close();
    }
    expect(largest).toBeLessThanOrEqual(declared.length);
    expect(existsSync(partial)).toBe(false);
  });
});
