import { randomBytes } from "node:crypto";
import { zItemTags } from "@orvane/shared";
import type { Db } from "../src/database/database.ts";
import { newId } from "../src/ids.ts";

/**
 * Fills a workspace with `count` published videos, each with a master and a thumbnail, straight
 * into the database (uploads would take minutes). Answers the id of the first master, which is
 * `firstFileBytes` long, for ranged reads.
 */
export async function insertCatalogue(db: Db, count: number, firstFileBytes: number): Promise<string> {
  const at = new Date().toISOString();
  const tags = (i: number) =>
    JSON.stringify(
      zItemTags.parse({
        facets: { sectors: [["real-estate", "hospitality", "retail"][i % 3]], regions: ["gcc"], years: [2020 + (i % 6)] },
        signals: { crowdPleaser: 1 + (i % 5), audienceFit: ["c-suite"] },
      }),
    );
  const fileId = newId("art");
  await db.transaction(async () => {
    let artifactSeq = 0;
    const insertArtifact = (values: unknown[]) =>
      db.run(
        `INSERT INTO artifacts (id, seq, version_id, role, filename, mime, size_bytes, checksum_sha256, duration_ms, width, height, state, created_at, committed_at)
         VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'committed', ?, ?)`,
        values,
      );
    for (let i = 0; i < count; i += 1) {
      const itemId = newId("itm");
      const versionId = newId("ver");
      await db.run(
        "INSERT INTO items (id, seq, title, kind, summary, client_name, status, tags, current_version_id, created_at, updated_at) VALUES (?, ?, ?, 'video', ?, ?, 'published', ?, ?, ?, ?)",
        [itemId, i + 1, `Harbour walkthrough ${i}`, `A film for the meeting about project ${i}.`, `Client ${i % 300}`, tags(i), versionId, at, at],
      );
      await db.run("INSERT INTO versions (id, item_id, version_no, changelog, published_at, created_at) VALUES (?, ?, 1, 'First version', ?, ?)", [
        versionId,
        itemId,
        at,
        at,
      ]);
      const checksum = randomBytes(32).toString("hex");
      await insertArtifact([i === 0 ? fileId : newId("art"), (artifactSeq += 1), versionId, "source", `walkthrough-${i}.mp4`, "video/mp4",
        i === 0 ? firstFileBytes : 50_000_000 + i, checksum, 90_000 + i, 1920, 1080, at, at]);
      await insertArtifact([newId("art"), (artifactSeq += 1), versionId, "thumbnail", "thumbnail.jpg", "image/jpeg", 40_000 + i, checksum, null, 480, 270, at, at]);
    }
    await db.run("UPDATE workspace SET revision = 1");
  });
  return fileId;
}
