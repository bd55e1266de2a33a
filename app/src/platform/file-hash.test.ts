import { createHash } from "node:crypto";
import { describe, expect, it } from "vitest";
import { HASH_CHUNK_BYTES, scriptSha256OfFile, sha256OfBlob } from "./file-hash.ts";

const MiB8 = 8 * 1024 * 1024;

/** Bytes that differ from slice to slice, so a slice read twice or skipped changes the digest. */
function patterned(size: number): Uint8Array<ArrayBuffer> {
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i += 1) bytes[i] = (i * 31 + (i >>> 11)) & 0xff;
  return bytes;
}

const reference = (bytes: Uint8Array) => createHash("sha256").update(bytes).digest("hex");

describe("sha256OfBlob", () => {
  it.each([
    { size: 0, reports: [0] },
    { size: MiB8, reports: [0, MiB8] },
    { size: MiB8 + 1, reports: [0, MiB8, MiB8 + 1] },
  ])("hashes $size bytes in 8 MiB slices, reporting $reports", async ({ size, reports }) => {
    const bytes = patterned(size);
    const seen: number[] = [];

    const digest = await sha256OfBlob(new Blob([bytes]), { onProgress: (hashed) => seen.push(hashed) });

    expect(digest).toBe(reference(bytes));
    expect(seen).toEqual(reports);
    expect(HASH_CHUNK_BYTES).toBe(MiB8);
  });

  it("gives the same digest whatever the slice size, including slices that split a block", async () => {
    const bytes = patterned(1000);
    const digests = await Promise.all([1, 55, 64, 65, 999].map((chunkBytes) => sha256OfBlob(new Blob([bytes]), { chunkBytes })));

    expect(new Set(digests)).toEqual(new Set([reference(bytes)]));
  });
});

describe("scriptSha256OfFile", () => {
  it.each([
    { size: 0, reports: [0] },
    { size: MiB8 + 1, reports: [0, MiB8 + 1] },
  ])("hashes a file of $size bytes that fits in memory whole, reporting $reports", async ({ size, reports }) => {
    const bytes = patterned(size);
    const seen: number[] = [];

    expect(await scriptSha256OfFile(new Blob([bytes]), (hashed) => seen.push(hashed))).toBe(reference(bytes));
    expect(seen).toEqual(reports);
  });
});
