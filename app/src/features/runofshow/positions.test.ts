import { describe, expect, it } from "vitest";
import { keyTarget, storedIndices } from "./positions.ts";

describe("run-of-show positions", () => {
  it.each<[string, string, number, number | null]>([
    ["Up on the first row", "ArrowUp", 0, null],
    ["Up on the third row", "ArrowUp", 2, 1],
    ["Down on the last row", "ArrowDown", 3, null],
    ["Home on the third row", "Home", 2, 0],
    ["Home on the first row", "Home", 0, null],
    ["End on the second row", "End", 1, 3],
    ["a key that does not reorder", "ArrowLeft", 1, null],
  ])("%s of four", (_case, key, position, target) => {
    expect(keyTarget(key, position, 4)).toBe(target);
  });

  it.each<[string, string[], string[], number[]]>([
    ["a list without unknown ids", ["a", "b", "c"], ["a", "b", "c"], [0, 1, 2]],
    ["an unknown id between listed ones", ["a", "gone", "b", "c"], ["a", "b", "c"], [0, 2, 3]],
    ["unknown ids at both ends", ["gone", "a", "b", "left"], ["a", "b"], [1, 2]],
  ])("pairs listed entries with stored indices for %s", (_case, stored, listed, indices) => {
    expect(storedIndices(stored, listed)).toEqual(indices);
  });
});
