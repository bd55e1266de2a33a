import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startAppSession, type AppSession } from "./app-session.ts";

// The upload path hashes masters with a compiled SHA-256. The shell's page policy refuses script
// text (eval) and this web view still lets the app's own pages compile WebAssembly under it; should
// either change, every upload from the desktop app would fail before its first byte.

let app: AppSession;

beforeAll(async () => {
  app = await startAppSession({ demoCatalogue: false });
});

afterAll(() => app?.stop());

describe("uploads from the desktop app", () => {
  it("may compile the upload hasher in the app's page", async () => {
    const outcome = await app.driver.executeAsyncScript<string>(
      `const done = arguments[arguments.length - 1];
       WebAssembly.compile(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0])).then(() => done("compiled"), (error) => done(String(error)));`,
    );
    expect(outcome).toBe("compiled");
  });
});
