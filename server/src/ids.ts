import { randomBytes } from "node:crypto";

export type IdPrefix = "usr" | "dev" | "itm" | "ver" | "art" | "wsp";

/** Ids double as storage file names, so they are made only of letters, digits, "_" and "-". */
export function newId(prefix: IdPrefix): string {
  return `${prefix}_${randomBytes(12).toString("base64url")}`;
}

const ID_SHAPE = /^[a-z]{3}_[A-Za-z0-9_-]{16}$/;

export function isIssuedId(value: string): boolean {
  return ID_SHAPE.test(value);
}
