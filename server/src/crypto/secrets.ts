import { randomBytes } from "node:crypto";
import { chmodSync, readFileSync, writeFileSync } from "node:fs";
import { z } from "zod";

export interface ServerSecrets {
  tokenKey: Buffer;
  urlKey: Buffer;
}

const zSecretsFile = z.object({ tokenKey: z.string().min(43), urlKey: z.string().min(43) });

/**
 * The signing keys are made on first start and kept beside the database, so restarting the
 * server keeps every session and every handed-out address valid. Nothing is built in.
 */
export function loadOrCreateSecrets(file: string): ServerSecrets {
  let text: string | null = null;
  try {
    text = readFileSync(file, "utf8");
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code !== "ENOENT") throw error;
  }
  if (text === null) {
    const fresh = JSON.stringify({ tokenKey: randomBytes(32).toString("base64url"), urlKey: randomBytes(32).toString("base64url") });
    try {
      writeFileSync(file, fresh, { mode: 0o600, flag: "wx" });
      text = fresh;
    } catch (error) {
      // Another process (the seed, a second server) made the keys first; theirs are the keys.
      if ((error as NodeJS.ErrnoException).code !== "EEXIST") throw error;
      text = readFileSync(file, "utf8");
    }
  }
  // Keys written by an older server, or copied in by hand, may be readable by everybody.
  chmodSync(file, 0o600);
  const parsed = zSecretsFile.safeParse(JSON.parse(text));
  if (!parsed.success) throw new Error(`the secrets file ${file} is damaged; delete it to issue new keys (every session ends)`);
  return { tokenKey: Buffer.from(parsed.data.tokenKey, "base64url"), urlKey: Buffer.from(parsed.data.urlKey, "base64url") };
}
