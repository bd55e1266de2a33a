export * from "./vocab.ts";
export * from "./domain.ts";
