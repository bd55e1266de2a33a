export * from "./studio.ts";
export * from "./upload.ts";
