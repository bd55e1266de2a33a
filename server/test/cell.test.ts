import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { copyFile } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { Cell, type CellLimits } from "../src/services/cell.ts";
import { hasTool } from "../src/services/tools.ts";

const ROOMY: CellLimits = { memoryBytes: 512 * 1024 * 1024, processes: 16, cpuSeconds: 10, wallMs: 20_000, fileBytes: 1024 * 1024 };

describe.runIf(hasTool("bwrap"))("a cell", () => {
  let cell: Cell;
  let outside: string;
  let listener: Server;
  let asked = 0;

  beforeAll(async () => {
    outside = mkdtempSync(join(tmpdir(), "orvane-outside-"));
    writeFileSync(join(outside, "secret.txt"), "not for the cell");
    listener = createServer((_request, response) => {
      asked += 1;
      response.end("reached");
    });
    await new Promise<void>((resolve) => listener.listen(0, "127.0.0.1", resolve));
  });
  afterAll(async () => {
    await new Promise((resolve) => listener.close(resolve));
    rmSync(outside, { recursive: true, force: true });
  });
  beforeEach(async () => {
    cell = await Cell.open();
  });
  afterEach(() => cell.close());

  it("reads what was brought in, writes only its own folder and sees none of the host's files", async () => {
    const inside = await cell.bring("input.txt", (hostPath) => copyFile(join(outside, "secret.txt"), hostPath));
    const outcome = await cell.run("sh", ["-c", `cat ${inside} > copy.txt; cat ${join(outside, "secret.txt")}; touch /usr/x /etc/x; ls /`], ROOMY);
    expect(outcome.ok).toBe(true);
    const seen = (outcome as { stdout: string }).stdout.split("\n");
    expect(seen).not.toContain("not for the cell");
    for (const folder of ["root", "home", "var", "srv", "x"]) expect(seen).not.toContain(folder);
    expect(readFileSync(cell.hostPath("copy.txt"), "utf8")).toBe("not for the cell");
  });

  it("has no network, not even the host's loopback", async () => {
    const port = (listener.address() as AddressInfo).port;
    const outcome = await cell.run("python3", ["-c", `import urllib.request; urllib.request.urlopen("http://127.0.0.1:${port}/", timeout=2)`], ROOMY);
    expect(outcome.ok).toBe(false);
    expect(asked).toBe(0);
  });

  it.each([
    ["the process bound", "python3", ["-c", "import os, time\nn = 0\ntry:\n    for _ in range(64):\n        if os.fork() == 0:\n            time.sleep(5)\n            os._exit(0)\n        n += 1\nexcept OSError:\n    print(n)"], { ok: true, stdout: expect.stringMatching(/^1[0-5]\n$/) }],
    ["the memory bound", "python3", ["-c", "try:\n    bytearray(1024 * 1024 * 1024)\nexcept MemoryError:\n    print('refused')"], { ok: true, stdout: "refused\n" }],
    ["the processor-time bound", "sh", ["-c", "while :; do :; done"], { ok: false, broke: "processor-time" }],
    ["the wall clock", "sleep", ["30"], { ok: false, broke: "wall-clock" }],
  ] as const)("stops a run at %s", async (_case, tool, args, expected) => {
    expect(await cell.run(tool, args, { ...ROOMY, cpuSeconds: 1, wallMs: 1_500 })).toMatchObject(expected);
  });
});
