import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { createServerContext } from "../src/app.ts";
import { ingestFile } from "../src/demo/ingest.ts";
import { makeImage } from "../src/demo/media.ts";
import { createItem } from "../src/services/catalog.ts";
import { hasTool } from "../src/services/tools.ts";
import { testObjectStore } from "../src/testing.ts";

const dataDir = mkdtempSync(join(tmpdir(), "orvane-derive-"));
afterAll(() => rmSync(dataDir, { recursive: true, force: true }));

describe.runIf(hasTool("ffmpeg") && hasTool("bwrap"))("derivations across a restart", () => {
  it("leaves interrupted work pending and finishes it on the next start", async () => {
    const objectStore = await testObjectStore();
    const first = await createServerContext({ dataDir, objectStore });
    const still = await makeImage(dataDir, "still.png", "Restart", "0x223344");
    const { id, versionId } = await createItem(first, { title: "Still", kind: "image", summary: null, clientName: null });
    const sourceId = await ingestFile(first, id, versionId, { file: still, mime: "image/png", measured: {} });
    await first.derivations.stop();
    expect(await first.db.all("SELECT role, derivation FROM artifacts WHERE version_id = ?", [versionId])).toEqual([
      { role: "source", derivation: "pending" },
    ]);
    first.storage.close();
    await first.db.close();

    const second = await createServerContext({ dataDir, objectStore });
    await second.derivations.idle();
    const rows = await second.db.all<{ id: string; role: string; derivation: string | null; size_bytes: number }>(
      "SELECT id, role, derivation, size_bytes FROM artifacts WHERE version_id = ? ORDER BY seq",
      [versionId],
    );
    expect(rows.map(({ role, derivation }) => ({ role, derivation }))).toEqual([
      { role: "source", derivation: "done" },
      { role: "thumbnail", derivation: null },
    ]);
    expect(await second.db.get("SELECT width FROM artifacts WHERE id = ?", [sourceId])).toEqual({ width: 1280 });
    // The thumbnail was made from the stored master and went into the same store.
    const thumbnail = rows[1]!;
    expect(await second.storage.sizeOf(thumbnail.id)).toBe(thumbnail.size_bytes);
    const copy = join(dataDir, "thumbnail.jpg");
    await second.storage.copyToFile(thumbnail.id, copy);
    expect(readFileSync(copy).subarray(0, 3)).toEqual(Buffer.from([0xff, 0xd8, 0xff]));
    second.storage.close();
    await second.db.close();
  });
});
