import type { PageContext } from "./bridge.ts";
import { DesktopPlatform } from "./desktop.ts";
import type { Platform } from "./types.ts";
import { WebPlatform } from "./web.ts";

/**
 * Chosen at run time so that one bundle serves the shell's windows and a plain browser tab alike.
 * The caller runs `init` before using the object.
 */
export function createPlatform(page: PageContext = window): Platform {
  const bridge = page.__ORVANE_BRIDGE__;
  return bridge ? new DesktopPlatform(bridge, page) : new WebPlatform();
}
