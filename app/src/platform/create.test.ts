import { describe, expect, it } from "vitest";
import type { OrvaneBridge } from "./bridge.ts";
import { createPlatform } from "./create.ts";

const bridge: OrvaneBridge = {
  invoke: () => Promise.resolve(null),
  listen: () => () => undefined,
  emit: () => undefined,
};

describe("createPlatform", () => {
  it("chooses the desktop adapter when the shell's bridge is in the page, the browser one otherwise", () => {
    const href = "app://ui/index.html";
    expect(createPlatform({ __ORVANE_BRIDGE__: bridge, location: { href } }).kind).toBe("desktop");
    expect(createPlatform({ location: { href } }).kind).toBe("web");
  });
});
