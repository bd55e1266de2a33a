import { describe, expect, it } from "vitest";
import * as shared from "../src/index.ts";

describe("package entry", () => {
  it("loads", () => expect(shared).toBeTypeOf("object"));
});
