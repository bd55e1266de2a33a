import { createHash, randomBytes } from "node:crypto";
import { createReadStream, createWriteStream, mkdirSync } from "node:fs";
import { readdir, rm, stat } from "node:fs/promises";
import { join } from "node:path";
import type { Readable } from "node:stream";
import { pipeline } from "node:stream/promises";
import { Transform } from "node:stream";
import { checkedKey, type ByteRange, type ObjectStore } from "./object-store.ts";

export type ReceiveOutcome =
  | { ok: true; sizeBytes: number; checksumSha256: string }
  | { ok: false; reason: "too-large" | "too-short" | "checksum"; receivedBytes: number };

class TooLarge extends Error {}

/**
 * Stored files, named by the artifact id the server issued. Whatever the store, bytes arriving
 * from outside (an upload, a file a tool made) are first written to a local scratch file and
 * hashed, and only bytes that are exactly what was promised reach the store.
 */
export class ObjectStorage {
  constructor(
    private readonly store: ObjectStore,
    private readonly incoming: string,
  ) {
    mkdirSync(incoming, { recursive: true });
  }

  sizeOf(artifactId: string): Promise<number | null> {
    return this.store.sizeOf(artifactId);
  }

  openRead(artifactId: string, range?: ByteRange): Promise<Readable | null> {
    return this.store.openRead(artifactId, range);
  }

  /** A local copy of a stored file, for a tool that reads files (a conversion, a probe). */
  copyToFile(artifactId: string, destination: string): Promise<void> {
    return this.store.copyToFile(artifactId, destination);
  }

  remove(artifactId: string): Promise<boolean> {
    return this.store.remove(artifactId);
  }

  checkReachable(): Promise<void> {
    return this.store.checkReachable();
  }

  close(): void {
    this.store.close();
  }

  /**
   * Streams a body to a scratch file and stores it only when its size and SHA-256 are exactly
   * what the ticket promised; anything else leaves nothing behind.
   */
  async receive(artifactId: string, body: Readable, expectedSize: number, expectedSha256: string): Promise<ReceiveOutcome> {
    const temporary = this.scratchFor(artifactId);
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
      try {
        await pipeline(body, counter, createWriteStream(temporary, { mode: 0o600 }));
      } catch (error) {
        body.resume();
        if (error instanceof TooLarge) return { ok: false, reason: "too-large", receivedBytes: received };
        throw error;
      }
      if (received !== expectedSize) return { ok: false, reason: "too-short", receivedBytes: received };
      const checksum = hash.digest("hex");
      if (checksum !== expectedSha256.toLowerCase()) return { ok: false, reason: "checksum", receivedBytes: received };
      await this.store.putFile(artifactId, temporary);
      return { ok: true, sizeBytes: received, checksumSha256: checksum };
    } finally {
      await rm(temporary, { force: true });
    }
  }

  /**
   * Stores a file the server made itself (a derived poster, a proxy) under a new id. Files made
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
    const temporary = this.scratchFor(artifactId);
    try {
      await pipeline(createReadStream(file), tee, createWriteStream(temporary, { mode: 0o600 }));
      await this.store.putFile(artifactId, temporary);
    } finally {
      await rm(temporary, { force: true });
    }
    return { sizeBytes, checksumSha256: hash.digest("hex") };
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

  private scratchFor(artifactId: string): string {
    return join(this.incoming, `${checkedKey(artifactId)}.${randomBytes(6).toString("hex")}`);
  }
}
