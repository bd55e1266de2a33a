import { createHash } from "node:crypto";
import { describe, expect, it } from "vitest";
import { Sha256 } from "../src/index.ts";

const ascii = (text: string) => new TextEncoder().encode(text);
const nodeDigest = (bytes: Uint8Array) => createHash("sha256").update(bytes).digest("hex");

function hashInSlices(bytes: Uint8Array, sliceLengths: readonly number[]): string {
  const hash = new Sha256();
  let offset = 0;
  for (let i = 0; offset < bytes.length; i += 1) {
    const length = sliceLengths[i % sliceLengths.length] ?? 1;
    hash.update(bytes.subarray(offset, offset + length));
    offset += length;
  }
  return hash.digestHex();
}

describe("Sha256", () => {
  it.each([
    ["the empty message", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"],
    ["abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"],
    [
      "the 448-bit message",
      "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
      "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
    ],
  ])("hashes %s", (_label, text, digest) => {
    expect(new Sha256().update(ascii(text)).digestHex()).toBe(digest);
    expect(hashInSlices(ascii(text), [1])).toBe(digest);
  });

  it("hashes a million a's, in one slice and in odd slices", () => {
    const bytes = new Uint8Array(1_000_000).fill(0x61);
    const digest = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";
    expect(new Sha256().update(bytes).digestHex()).toBe(digest);
    expect(hashInSlices(bytes, [1, 63, 64, 65, 127, 4099])).toBe(digest);
  });

  it.each([0, 1, 55, 56, 63, 64, 65, 119, 120, 128, 1000])(
    "agrees with node:crypto on %i bytes split at odd boundaries",
    (length) => {
      const bytes = Uint8Array.from({ length }, (_, i) => (i * 31 + 7) & 0xff);
      expect(new Sha256().update(bytes).digestHex()).toBe(nodeDigest(bytes));
      expect(hashInSlices(bytes, [3, 61, 0, 70])).toBe(nodeDigest(bytes));
    },
  );

  it("answers the same digest twice and refuses more bytes once finished", () => {
    const hash = new Sha256().update(ascii("abc"));
    expect(hash.digestHex()).toBe(hash.digestHex());
    expect(() => hash.update(ascii("d"))).toThrow(/already finished/);
  });
});
