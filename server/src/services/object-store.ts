import { constants, createReadStream, mkdirSync } from "node:fs";
import { access, copyFile, rename, rm, stat } from "node:fs/promises";
import { join } from "node:path";
import type { Readable } from "node:stream";
import { isIssuedId } from "../ids.ts";

export interface ByteRange {
  start: number;
  /** Inclusive, as in a `Range` header. */
  end: number;
}

/**
 * Where stored files live, by key. Keys are artifact ids the server issued, never anything a
 * client sent. Bytes reach a store only after they were checked, so a store keeps no half files.
 */
export interface ObjectStore {
  /** Null when there is no such object. */
  sizeOf(key: string): Promise<number | null>;
  /** Null when there is no such object; opening first lets a caller say so before any header goes out. */
  openRead(key: string, range?: ByteRange): Promise<Readable | null>;
  /** Stores a finished local file under the key; the file may be moved away in doing so. */
  putFile(key: string, file: string): Promise<void>;
  /** Copies an object to a local file, for tools that need a file on disk. */
  copyToFile(key: string, destination: string): Promise<void>;
  /** False when the store refused; removing what is not there succeeds. */
  remove(key: string): Promise<boolean>;
  /** Asked at start-up, so a store the server cannot write to stops it with a sentence. */
  checkReachable(): Promise<void>;
  close(): void;
}

/** The store could not be reached or refused an operation; a request that met it may be tried again. */
export class ObjectStoreFault extends Error {}

export function checkedKey(key: string): string {
  if (!isIssuedId(key)) throw new Error(`not a storage id: ${key}`);
  return key;
}

/** The embedded default: one file per object in a folder on this machine. */
export class FolderObjectStore implements ObjectStore {
  constructor(private readonly folder: string) {
    mkdirSync(folder, { recursive: true });
  }

  private pathOf(key: string): string {
    return join(this.folder, checkedKey(key));
  }

  async sizeOf(key: string): Promise<number | null> {
    const info = await stat(this.pathOf(key)).catch(() => null);
    return info ? info.size : null;
  }

  async openRead(key: string, range?: ByteRange): Promise<Readable | null> {
    const stream = createReadStream(this.pathOf(key), range ? { start: range.start, end: range.end } : {});
    // The file is opened before the stream is handed out, so a missing one is null, not a broken body.
    return new Promise((resolve) => {
      stream.once("open", () => resolve(stream));
      stream.once("error", () => resolve(null));
    });
  }

  async putFile(key: string, file: string): Promise<void> {
    // The scratch folder sits beside the objects in the data folder, so this is a rename on one disk.
    await rename(file, this.pathOf(key));
  }

  copyToFile(key: string, destination: string): Promise<void> {
    return copyFile(this.pathOf(key), destination);
  }

  async remove(key: string): Promise<boolean> {
    try {
      await rm(this.pathOf(key), { force: true });
      return true;
    } catch {
      return false;
    }
  }

  async checkReachable(): Promise<void> {
    try {
      await access(this.folder, constants.W_OK);
    } catch (error) {
      throw new Error(`the objects folder ${this.folder} cannot be written to: ${(error as Error).message}`);
    }
  }

  /** Files hold nothing open between calls. */
  close(): void {}
}
