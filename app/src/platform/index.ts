export type * from "./types.ts";
export { emptyStageState } from "./types.ts";
export { createPlatform } from "./create.ts";
export { DesktopPlatform, DOWNLOAD_CANCELLED, transferKey } from "./desktop.ts";
export { WebPlatform } from "./web.ts";
