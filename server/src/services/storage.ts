import { createHash, randomBytes } from "node:crypto";
import { createReadStream, createWriteStream, mkdirSync } from "node:fs";
import { open, readdir, rename, rm, stat, type FileHandle } from "node:fs/promises";
import { join } from "node:path";
import type { Readable } from "node:stream";
import { pipeline } from "node:stream/promises";
import { Transform } from "node:stream";
import { isIssuedId } from "../ids.ts";

export type ReceiveOutcome =
  | { ok: true; sizeBytes: number; checksumSha256: string }
  | { ok: false; reason: "too-large" | "too-short" | "checksum"; receivedBytes: number };

class TooLarge extends Error {}

/**
 * Stored objects are named by the artifact id the server issued, never by anything a client
 * sent, so no upload name or path segment can reach outside the objects folder.
 */
export class ObjectStorage {
  constructor(
    private readonly objects: string,
    private readonly incoming: string,
  ) {
    mkdirSync(objects, { recursive: true });
    mkdirSync(incoming, { recursive: true });
  }

  pathOf(artifactId: string): string {
    if (!isIssuedId(artifactId)) throw new Error(`not a storage id: ${artifactId}`);
    return join(this.objects, artifactId);
  }

  async sizeOf(artifactId: string): Promise<number | null> {
    try {
      return (await stat(this.pathOf(artifactId))).size;
    } catch {
      return null;
    }
  }

  /** Null when the file is gone; opening first lets the caller answer that before any header is sent. */
  async openRead(artifactId: string, range?: { start: number; end: number }): Promise<Readable | null> {
    let handle: FileHandle;
    try {
      handle = await open(this.pathOf(artifactId), "r");
    } catch {
      return null;
    }
    return handle.createReadStream(range ? { start: range.start, end: range.end } : {});
  }

  /**
   * Streams a body to a temporary file and moves it into place only when its size and SHA-256 are
   * exactly what the ticket promised; anything else leaves nothing behind.
   */
  async receive(artifactId: string, body: Readable, expectedSize: number, expectedSha256: string): Promise<ReceiveOutcome> {
    const temporary = join(this.incoming, `${artifactId}.${randomBytes(6).toString("hex")}`);
    const hash = createHash("sha256");
    let received = 0;
    const counter = new Transform({
      transform(chunk: Buffer, _encoding, callback) {
        received += chunk.length;
        if (received > expectedSize) {
          callback(new TooLarge());
          return;
        }
        hash.update(chunk);
        callback(null, chunk);
      },
    });
    try {
      await pipeline(body, counter, createWriteStream(temporary, { mode: 0o600 }));
    } catch (error) {
      await rm(temporary, { force: true });
      body.resume();
      if (error instanceof TooLarge) return { ok: false, reason: "too-large", receivedBytes: received };
      throw error;
    }
    if (received !== expectedSize) {
      await rm(temporary, { force: true });
      return { ok: false, reason: "too-short", receivedBytes: received };
    }
    const checksum = hash.digest("hex");
    if (checksum !== expectedSha256.toLowerCase()) {
      await rm(temporary, { force: true });
      return { ok: false, reason: "checksum", receivedBytes: received };
    }
    await rename(temporary, this.pathOf(artifactId));
    return { ok: true, sizeBytes: received, checksumSha256: checksum };
  }

  /**
   * Places a file the server made itself (a derived poster, a proxy) under a new id. Files made
   * in a cell belong to the cell's user and often live on another file system, so the bytes are
   * copied into a file of the server's own and hashed on the way.
   */
  async adopt(artifactId: string, file: string): Promise<{ sizeBytes: number; checksumSha256: string }> {
    const hash = createHash("sha256");
    let sizeBytes = 0;
    const tee = new Transform({
      transform(chunk: Buffer, _encoding, callback) {
        sizeBytes += chunk.length;
        hash.update(chunk);
        callback(null, chunk);
      },
    });
    const temporary = join(this.incoming, `${artifactId}.${randomBytes(6).toString("hex")}`);
    try {
      await pipeline(createReadStream(file), tee, createWriteStream(temporary, { mode: 0o600 }));
      await rename(temporary, this.pathOf(artifactId));
    } finally {
      await rm(temporary, { force: true });
    }
    return { sizeBytes, checksumSha256: hash.digest("hex") };
  }

  async remove(artifactId: string): Promise<boolean> {
    try {
      await rm(this.pathOf(artifactId), { force: true });
      return true;
    } catch {
      return false;
    }
  }

  /** Removes half-received uploads and scratch files that nothing has written to since `before`. */
  async clearIncoming(before: number): Promise<number> {
    let removed = 0;
    for (const name of await readdir(this.incoming)) {
      const file = join(this.incoming, name);
      const info = await stat(file).catch(() => null);
      if (!info || info.mtimeMs >= before) continue;
      await rm(file, { recursive: true, force: true });
      removed += 1;
    }
    return removed;
  }
}
