import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startDesktopSession, type DesktopSession } from "../../../test-support/desktop-session.ts";
import { startShellDriver, type ShellDriver } from "../../../test-support/shell-driver.ts";
import { invoke } from "./page.ts";

// The shell hashes only what the person picked in its own file chooser. Under WebDriver, WebKit
// fills a file field from the driver's files without asking the shell, which is exactly a file
// the person did not pick there: the page holds it, and the shell still refuses to read it. The
// pick through the real chooser is upload.file_chooser in ctest, on a display of its own.

let session: DesktopSession;
let shell: ShellDriver;
let folder: string;

beforeAll(async () => {
  session = await startDesktopSession();
  shell = await startShellDriver(session);
  folder = mkdtempSync(join(tmpdir(), "desktop-hashing-"));
});

afterAll(async () => {
  await shell?.stop();
  await session?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

describe("sha256_file in the real shell", () => {
  it("refuses a file the page holds but the person never picked in the shell's chooser, and any path", async () => {
    const master = join(folder, "master.mov");
    const bytes = Buffer.from("a master the driver put in the field");
    writeFileSync(master, bytes);
    await shell.driver.executeScript(
      `const field = document.createElement("input");
       field.type = "file";
       field.id = "driven-field";
       document.body.append(field);`,
    );
    await shell.driver.findElement(By.id("driven-field")).sendKeys(master);
    expect(await shell.driver.executeScript(`const [file] = document.getElementById("driven-field").files; return [file.name, file.size];`)).toEqual([
      "master.mov",
      bytes.length,
    ]);

    for (const name of ["master.mov", master, "/etc/passwd", "../master.mov"]) {
      expect(await invoke(shell.driver, "sha256_file", { name, size: bytes.length })).toEqual({
        error: `the file ${name} was not chosen in this window`,
      });
    }
  });
});
