import { passwordRefusal } from "@orvane/shared";
import { describe, expect, it, vi } from "vitest";
import { generateTemporaryPassword } from "./temporaryPassword.ts";

const DRAWS = 2000;
const ALLOWED = /^[abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789!#%?*]$/;

describe("generated temporary passwords", () => {
  const drawn = Array.from({ length: DRAWS }, () => generateTemporaryPassword());

  it("are three groups of five from the readable alphabet, with every class the policy asks for", () => {
    for (const password of drawn) {
      expect(password).toMatch(/^[^-]{5}-[^-]{5}-[^-]{5}$/);
      expect(password).not.toMatch(/[01IlOo]/);
      for (const character of password.replaceAll("-", "")) expect(character).toMatch(ALLOWED);
      expect(password).toMatch(/[a-z]/);
      expect(password).toMatch(/[A-Z]/);
      expect(password).toMatch(/[2-9]/);
      expect(password).toMatch(/[!#%?*]/);
      expect(passwordRefusal(password)).toBeNull();
    }
  });

  it("are shuffled, so the symbol turns up in every position and passwords do not repeat", () => {
    const symbolPositions = new Set(drawn.flatMap((password) => [...password].flatMap((c, i) => (/[!#%?*]/.test(c) ? [i] : []))));
    expect([...symbolPositions].sort((a, b) => a - b)).toEqual([0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16]);
    expect(new Set(drawn).size).toBe(DRAWS);
  });

  it("draw every character of the letters-and-digits alphabet", () => {
    const seen = new Set(drawn.join("").replace(/[-!#%?*]/g, ""));
    expect(seen.size).toBe(24 + 24 + 8);
  });

  it("draw a byte again rather than fold one past the last whole multiple of the alphabet onto its start", () => {
    const bytes = [255];
    const source = vi.spyOn(crypto, "getRandomValues").mockImplementation((array) => {
      (array as Uint8Array)[0] = bytes.shift() ?? 0;
      return array;
    });
    try {
      // 255 modulo the 24 lower-case letters would be "q"; drawn again, every byte after it is 0.
      expect(generateTemporaryPassword()).not.toContain("q");
      expect(bytes).toEqual([]);
    } finally {
      source.mockRestore();
    }
  });
});
