export * from "./vocab.ts";
export * from "./domain.ts";
export * from "./password.ts";
export * from "./schemas.ts";
export * from "./roles.ts";
