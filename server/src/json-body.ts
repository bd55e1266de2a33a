import type { FastifyRequest } from "fastify";
import type { Readable } from "node:stream";
import { Refusal } from "./errors.ts";
import type { BodyBudget } from "./limits/body-budget.ts";

/** No body this server reads nests deeper than a handful of levels. */
export const MAX_JSON_DEPTH = 32;

const OPEN_OBJECT = 0x7b;
const OPEN_LIST = 0x5b;
const CLOSE_OBJECT = 0x7d;
const CLOSE_LIST = 0x5d;
const QUOTE = 0x22;
const BACKSLASH = 0x5c;

/**
 * Measures nesting with one pass over the text before the parser sees it, so a megabyte of
 * brackets is refused for the price of reading it rather than building it.
 */
export function nestingDepthExceeds(text: string, limit: number): boolean {
  let depth = 0;
  let inString = false;
  for (let index = 0; index < text.length; index += 1) {
    const code = text.charCodeAt(index);
    if (inString) {
      if (code === BACKSLASH) index += 1;
      else if (code === QUOTE) inString = false;
    } else if (code === QUOTE) inString = true;
    else if (code === OPEN_OBJECT || code === OPEN_LIST) {
      depth += 1;
      if (depth > limit) return true;
    } else if (code === CLOSE_OBJECT || code === CLOSE_LIST) depth -= 1;
  }
  return false;
}

/** Reads a JSON request body; an empty body is no body. */
export function parseJsonBody(text: string): unknown {
  if (text.trim() === "") return undefined;
  if (nestingDepthExceeds(text, MAX_JSON_DEPTH)) throw new Refusal(400, "The request body nests too deeply to be read.");
  try {
    return JSON.parse(text);
  } catch {
    throw new Refusal(400, "The request could not be read. Send a JSON object.");
  }
}

const TOO_LARGE = "The request body is too large.";
const BUSY = "The console is busy receiving other requests. Try again in a moment.";

/**
 * Reads a JSON body as it arrives, counting every chunk against the route's limit and the
 * server's budget before keeping it; a body past either is refused at once and its bytes are
 * never held.
 */
export function readJsonBody(request: FastifyRequest, payload: Readable, budget: BodyBudget, limit: number): Promise<unknown> {
  // The forwarded client behind a trusted proxy, so one proxy does not give everybody one share.
  const address = request.ip;
  const announced = Number(request.headers["content-length"]);
  if (Number.isFinite(announced) && announced > limit) return Promise.reject(new Refusal(413, TOO_LARGE));
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    let received = 0;
    let settled = false;
    const finish = (outcome: () => void) => {
      if (settled) return;
      settled = true;
      payload.off("data", onData);
      budget.give(address, received);
      outcome();
    };
    const onData = (chunk: Buffer) => {
      if (received + chunk.length > limit) return finish(() => reject(new Refusal(413, TOO_LARGE)));
      if (!budget.take(address, chunk.length)) return finish(() => reject(new Refusal(503, BUSY)));
      received += chunk.length;
      chunks.push(chunk);
    };
    payload.on("data", onData);
    payload.once("end", () =>
      finish(() => {
        try {
          resolve(parseJsonBody(Buffer.concat(chunks, received).toString("utf8")));
        } catch (error) {
          reject(error);
        }
      }),
    );
    payload.once("error", (error) => finish(() => reject(error)));
    payload.once("close", () => finish(() => reject(new Refusal(400, "The request body ended before it was complete."))));
  });
}
