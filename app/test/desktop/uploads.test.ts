import { createHash } from "node:crypto";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startAppSession, type AppSession } from "./app-session.ts";

// What an upload from the desktop app needs of the shell's web view: a file field that takes a
// file and reads it slice by slice, and a page policy that refuses script text (eval) while it
// still lets the app compile the WebAssembly hasher. Under WebDriver the web view answers the
// file chooser itself with the path sent to the field; for a person it shows its own chooser.

let app: AppSession;
let folder: string;

beforeAll(async () => {
  folder = await mkdtemp(join(tmpdir(), "desktop-uploads-"));
  app = await startAppSession({ demoCatalogue: false });
});

afterAll(async () => {
  await app?.stop();
  if (folder) await rm(folder, { recursive: true, force: true });
});

describe("uploads from the desktop app", () => {
  it("takes a file in a file field and reads it slice by slice", async () => {
    const bytes = Buffer.alloc(3 * 1024 * 1024 + 5).map((_, i) => (i * 2654435761) >>> 24);
    const path = join(folder, "master.mov");
    await writeFile(path, bytes);
    await app.driver.executeScript(
      `const field = document.createElement("input");
       field.type = "file";
       field.id = "master-field";
       document.body.appendChild(field);`,
    );

    await app.driver.findElement(By.id("master-field")).sendKeys(path);

    const read = await app.driver.executeAsyncScript<{ name: string; size: number; digest: string }>(
      `const done = arguments[arguments.length - 1];
       const file = document.getElementById("master-field").files[0];
       (async () => {
         const parts = [];
         for (let at = 0; at < file.size; at += 1024 * 1024) parts.push(new Uint8Array(await file.slice(at, at + 1024 * 1024).arrayBuffer()));
         const whole = new Uint8Array(file.size);
         let offset = 0;
         for (const part of parts) { whole.set(part, offset); offset += part.length; }
         const digest = [...new Uint8Array(await crypto.subtle.digest("SHA-256", whole))].map((b) => b.toString(16).padStart(2, "0")).join("");
         done({ name: file.name, size: file.size, digest });
       })().catch((error) => done({ name: String(error), size: -1, digest: "" }));`,
    );
    expect(read).toEqual({ name: "master.mov", size: bytes.length, digest: createHash("sha256").update(bytes).digest("hex") });
  });

  it("may compile WebAssembly in the app's page, though not evaluate script text", async () => {
    const outcome = await app.driver.executeAsyncScript<{ wasm: string; evaluated: string }>(
      `const done = arguments[arguments.length - 1];
       let evaluated;
       try { evaluated = String(eval("1 + 1")); } catch (error) { evaluated = error.name; }
       WebAssembly.compile(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0]))
         .then(() => done({ wasm: "compiled", evaluated }), (error) => done({ wasm: String(error), evaluated }));`,
    );
    expect(outcome).toEqual({ wasm: "compiled", evaluated: "EvalError" });
  });
});
