import { passwordRefusal, type PasswordOwner } from "@orvane/shared";
import { randomBytes, scrypt, timingSafeEqual } from "node:crypto";
import { availableParallelism } from "node:os";
import { Refusal } from "../errors.ts";
import { ConcurrencyGate } from "../limits/concurrency-gate.ts";

const KEY_LENGTH = 64;
const COST = 16384;
const BLOCK_SIZE = 8;
const PARALLELISM = 1;

/**
 * scrypt runs on the same four worker threads that read files from disk and keeps a core busy
 * while it runs, so hashes run one fewer at a time than there are cores (one or two at most):
 * file serving and the request thread always keep a core and worker threads, whatever a flood
 * of sign-ins does. A flood beyond the queue is turned away unhashed.
 */
const hashing = new ConcurrencyGate(Math.max(1, Math.min(2, availableParallelism() - 1)), 32);
const BUSY = "The console is busy signing people in. Try again in a moment.";

async function derive(password: string, salt: Buffer, cost: number, blockSize: number, parallelism: number): Promise<Buffer> {
  const outcome = await hashing.run(() => scryptKey(password, salt, cost, blockSize, parallelism));
  if (!outcome) throw new Refusal(503, BUSY);
  return outcome.value;
}

function scryptKey(password: string, salt: Buffer, cost: number, blockSize: number, parallelism: number): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    scrypt(password.normalize("NFC"), salt, KEY_LENGTH, { N: cost, r: blockSize, p: parallelism, maxmem: 64 * 1024 * 1024 }, (error, key) =>
      error ? reject(error) : resolve(key),
    );
  });
}

/** Stored as `scrypt$N$r$p$salt$key` so the cost can be raised later without breaking old hashes. */
export async function hashPassword(password: string): Promise<string> {
  const salt = randomBytes(16);
  const key = await derive(password, salt, COST, BLOCK_SIZE, PARALLELISM);
  return ["scrypt", COST, BLOCK_SIZE, PARALLELISM, salt.toString("base64url"), key.toString("base64url")].join("$");
}

export async function verifyPassword(password: string, stored: string): Promise<boolean> {
  const [scheme, cost, blockSize, parallelism, salt, key] = stored.split("$");
  if (scheme !== "scrypt" || !cost || !blockSize || !parallelism || !salt || !key) return false;
  const expected = Buffer.from(key, "base64url");
  const actual = await derive(password, Buffer.from(salt, "base64url"), Number(cost), Number(blockSize), Number(parallelism));
  return actual.length === expected.length && timingSafeEqual(actual, expected);
}

/** Spent on unknown addresses so that a sign-in takes as long whether or not the account exists. */
const DECOY_HASH = hashPassword(randomBytes(12).toString("base64url"));

export async function spendDecoyVerification(password: string): Promise<void> {
  await verifyPassword(password, await DECOY_HASH);
}

/**
 * A password for an account nobody has chosen one for yet (demo and test accounts). Random
 * letters and digits, with one of each class appended so that it meets the password policy.
 */
export function generatePassword(owner: PasswordOwner = {}): string {
  for (;;) {
    const candidate = `${randomBytes(12).toString("base64url").replace(/[-_]/g, "x")}-Kq7`;
    if (passwordRefusal(candidate, owner) === null) return candidate;
  }
}
