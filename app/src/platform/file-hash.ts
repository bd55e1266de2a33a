import { createSHA256 } from "hash-wasm";

/** One slice at a time is all the memory hashing holds, whatever the file's size. */
export const HASH_CHUNK_BYTES = 8 * 1024 * 1024;

export interface HashOptions {
  chunkBytes?: number;
  /** Called with the number of bytes hashed so far: 0 first, then after every slice. */
  onProgress?: (hashedBytes: number) => void;
}

/**
 * The platform's digest takes a whole message at once, which would put a master of
 * several gigabytes in memory before its first byte is sent; this reads it slice by slice.
 * The compiled hasher runs several times faster than script here, and an 8 MiB slice takes
 * it a few dozen milliseconds, so the page stays responsive between slices without a worker.
 */
export async function sha256OfBlob(file: Blob, options: HashOptions = {}): Promise<string> {
  const chunkBytes = options.chunkBytes ?? HASH_CHUNK_BYTES;
  const hash = await createSHA256();
  hash.init();
  let hashed = 0;
  options.onProgress?.(hashed);
  while (hashed < file.size) {
    const end = Math.min(hashed + chunkBytes, file.size);
    hash.update(new Uint8Array(await file.slice(hashed, end).arrayBuffer()));
    hashed = end;
    options.onProgress?.(hashed);
  }
  return hash.digest("hex");
}

/**
 * Up to this size a file is read whole and hashed by the platform's digest, which runs at the
 * processor's own speed; a larger one would hold too much of the machine's memory at once.
 */
export const WHOLE_FILE_DIGEST_BYTES = 256 * 1024 * 1024;

const toHex = (digest: ArrayBuffer): string =>
  [...new Uint8Array(digest)].map((byte) => byte.toString(16).padStart(2, "0")).join("");

/** The page's own hash of a file, for hosts that cannot read the file from disk themselves. */
export async function scriptSha256OfFile(file: Blob, onProgress?: (hashedBytes: number) => void): Promise<string> {
  if (file.size > WHOLE_FILE_DIGEST_BYTES) return sha256OfBlob(file, { onProgress });
  onProgress?.(0);
  const digest = toHex(await crypto.subtle.digest("SHA-256", await file.arrayBuffer()));
  if (file.size > 0) onProgress?.(file.size);
  return digest;
}
