import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { createServerContext } from "../src/app.ts";
import { ingestFile } from "../src/demo/ingest.ts";
import { makeImage } from "../src/demo/media.ts";
import { createItem } from "../src/services/catalog.ts";
import { hasTool } from "../src/services/tools.ts";

const dataDir = mkdtempSync(join(tmpdir(), "orvane-derive-"));
afterAll(() => rmSync(dataDir, { recursive: true, force: true }));

describe.runIf(hasTool("ffmpeg") && hasTool("bwrap"))("derivations across a restart", () => {
  it("leaves interrupted work pending and finishes it on the next start", async () => {
    const first = createServerContext({ dataDir });
    const still = await makeImage(dataDir, "still.png", "Restart", "0x223344");
    const { id, versionId } = createItem(first, { title: "Still", kind: "image", summary: null, clientName: null });
    const sourceId = await ingestFile(first, id, versionId, { file: still, mime: "image/png", measured: {} });
    await first.derivations.stop();
    expect(first.db.prepare("SELECT role, derivation FROM artifacts WHERE version_id = ?").all(versionId)).toEqual([
      { role: "source", derivation: "pending" },
    ]);
    first.db.close();

    const second = createServerContext({ dataDir });
    await second.derivations.idle();
    const roles = second.db.prepare("SELECT role, derivation FROM artifacts WHERE version_id = ? ORDER BY seq").all(versionId);
    expect(roles).toEqual([
      { role: "source", derivation: "done" },
      { role: "thumbnail", derivation: null },
    ]);
    expect(second.db.prepare("SELECT width FROM artifacts WHERE id = ?").get(sourceId)).toEqual({ width: 1280 });
    second.db.close();
  });
});
