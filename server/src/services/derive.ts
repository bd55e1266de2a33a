import { extensionOf, mergeMeasurements, type ArtifactRole, type Measurements } from "@orvane/shared";
import type { Db } from "../database/database.ts";
import { newId } from "../ids.ts";
import { artifactRow, bumpRevision, nextSeq, versionRow, type ArtifactRow } from "./catalog-store.ts";
import { pdfPageCount, probeMedia, type ProbeReading } from "./probe.ts";
import type { ObjectStorage } from "./storage.ts";
import { convertToPdf, needsPdfConversion } from "./convert.ts";
import { Cell, CELL_FOLDER, type CellLimits } from "./cell.ts";
import type { DerivationQueue } from "./derivation-queue.ts";
import { hasTool } from "./tools.ts";

interface DerivedFile {
  role: ArtifactRole;
  filename: string;
  mime: string;
  /** Its name in the cell it was made in. */
  name: string;
}

const POSTER_WIDTH = 1280;
const THUMBNAIL_WIDTH = 480;
const MB = 1024 * 1024;
const STILL_LIMITS: CellLimits = { memoryBytes: 2048 * MB, processes: 64, cpuSeconds: 120, wallMs: 180_000, fileBytes: 64 * MB };
/** A proxy of a long master legitimately takes an hour of both cores. */
const PROXY_LIMITS: CellLimits = { memoryBytes: 4096 * MB, processes: 128, cpuSeconds: 4 * 60 * 60, wallMs: 60 * 60 * 1000, fileBytes: 16 * 1024 * MB };

/** The derived files a committed master is owed, proxies aside (they depend on the codec). */
export function rolesOwed(kind: string, sourceFilename: string): ArtifactRole[] {
  if (kind === "video") return ["poster", "thumbnail"];
  if (kind === "image") return ["thumbnail"];
  if (kind === "deck" && needsPdfConversion(sourceFilename)) return ["rendition"];
  return [];
}

/**
 * Makes posters, thumbnails, proxies and PDF renditions after a master is committed, one master at
 * a time so two uploads never fight over the machine's two cores. A missing media tool means fewer
 * files, never a failure; a presentation that cannot be converted is a failure, because without its
 * PDF a rep has nothing to open.
 */
export class Derivations implements DerivationQueue {
  private chain: Promise<void> = Promise.resolve();
  private readonly stopping = new AbortController();

  constructor(
    private readonly db: Db,
    private readonly storage: ObjectStorage,
    private readonly now: () => number,
  ) {}

  async schedule(sourceId: string, kind: string): Promise<void> {
    await this.db.run("UPDATE artifacts SET derivation = 'pending', derivation_error = NULL WHERE id = ?", [sourceId]);
    this.chain = this.chain.then(() => this.derive(sourceId, kind));
  }

  /** Resolves once every scheduled derivation has ended; seeding and tests wait on it. */
  idle(): Promise<void> {
    return this.chain;
  }

  /**
   * Stops at once (an hour-long proxy must not hold up a restart). Interrupted work stays
   * pending in the database and `resumePending` takes it up on the next start.
   */
  stop(): Promise<void> {
    this.stopping.abort();
    return this.chain;
  }

  async resumePending(): Promise<void> {
    const pending = await this.db.all<{ id: string; kind: string }>(
      `SELECT a.id, i.kind FROM artifacts a JOIN versions v ON v.id = a.version_id JOIN items i ON i.id = v.item_id
       WHERE a.derivation = 'pending' AND a.state = 'committed' ORDER BY a.seq`,
    );
    for (const { id, kind } of pending) await this.schedule(id, kind);
  }

  /**
   * Every tool that reads an uploaded file runs in a cell that holds a copy of the file and
   * nothing else of the server; where no cell can be made, no tool touches uploads at all.
   * Called by the embedded queue, or by a worker process for a job from the database's queue.
   */
  async derive(sourceId: string, kind: string): Promise<void> {
    const source = await artifactRow(this.db, sourceId);
    if (!source || this.stopping.signal.aborted) return;
    const converting = kind === "deck" && needsPdfConversion(source.filename);
    let cell: Cell | null = null;
    try {
      const unsafe = await Cell.readiness();
      if (converting && unsafe !== null) throw new Error(`The server cannot convert presentations safely: ${unsafe}.`);
      if (unsafe === null) {
        cell = await Cell.open();
        const sourceName = `source${extensionOf(source.filename)}`;
        const input = await cell.bring(sourceName, (hostPath) => this.storage.copyToFile(sourceId, hostPath));
        const probe = kind === "video" || kind === "image" ? await probeMedia(cell, input) : null;
        await this.measureSource(cell, source, input, kind, probe);
        const made: DerivedFile[] = [];
        if (kind === "video") made.push(...(await this.deriveVideo(cell, input, probe)));
        if (kind === "image") made.push(...(await this.deriveStills(cell, input, 0, ["thumbnail"])));
        if (converting) made.push(await this.deriveRendition(cell, source, sourceName));
        for (const file of made) await this.store(cell, source, file);
      }
      await this.db.run("UPDATE artifacts SET derivation = 'done' WHERE id = ?", [sourceId]);
    } catch (error) {
      if (this.stopping.signal.aborted) return;
      await this.db.run("UPDATE artifacts SET derivation = 'failed', derivation_error = ? WHERE id = ?", [
        error instanceof Error ? error.message : String(error),
        sourceId,
      ]);
    } finally {
      await cell?.close();
    }
    await this.touchItemOf(source.version_id);
  }

  private async measureSource(cell: Cell, source: ArtifactRow, input: string, kind: string, probe: ProbeReading | null): Promise<void> {
    let reading: Partial<Measurements> | null = null;
    if (kind === "deck" && /\.pdf$/i.test(source.filename)) reading = { pageCount: await pdfPageCount(cell, input) };
    else if (probe) reading = { durationMs: kind === "video" ? probe.durationMs : null, width: probe.width, height: probe.height };
    if (!reading) return;
    const merged = mergeMeasurements(
      { durationMs: source.duration_ms, width: source.width, height: source.height, pageCount: source.page_count },
      reading,
    );
    await this.db.run("UPDATE artifacts SET duration_ms = ?, width = ?, height = ?, page_count = ? WHERE id = ?", [
      merged.durationMs,
      merged.width,
      merged.height,
      merged.pageCount,
      source.id,
    ]);
  }

  private async deriveVideo(cell: Cell, input: string, probe: ProbeReading | null): Promise<DerivedFile[]> {
    if (!hasTool("ffmpeg")) return [];
    const seconds = probe?.durationMs ? Math.min(1, probe.durationMs / 2000) : 0;
    const files = await this.deriveStills(cell, input, seconds, ["poster", "thumbnail"]);
    // Desktop web views disagree about HEVC and ProRes; H.264 plays everywhere, so anything else gets a proxy.
    if (probe?.videoCodec && probe.videoCodec !== "h264") {
      await this.ffmpeg(cell, [
        "-i", input, "-c:v", "libx264", "-preset", "veryfast", "-crf", "23", "-pix_fmt", "yuv420p",
        "-vf", "scale=-2:'min(1080,ih)'", "-c:a", "aac", "-movflags", "+faststart", `${CELL_FOLDER}/proxy.mp4`,
      ], PROXY_LIMITS);
      files.push({ role: "proxy", filename: "proxy.mp4", mime: "video/mp4", name: "proxy.mp4" });
    }
    return files;
  }

  private async deriveRendition(cell: Cell, source: ArtifactRow, sourceName: string): Promise<DerivedFile> {
    const name = await convertToPdf(cell, sourceName, source.filename, this.stopping.signal);
    return { role: "rendition", filename: renditionName(source.filename), mime: "application/pdf", name };
  }

  /** One decode for every still: the frame is split and scaled once per role. */
  private async deriveStills(cell: Cell, input: string, atSeconds: number, roles: ("poster" | "thumbnail")[]): Promise<DerivedFile[]> {
    if (!hasTool("ffmpeg")) return [];
    const widths = { poster: POSTER_WIDTH, thumbnail: THUMBNAIL_WIDTH };
    const files = roles.map((role) => ({ role, filename: `${role}.jpg`, mime: "image/jpeg", name: `${role}.jpg` }));
    const labels = roles.map((_, index) => `[s${index}]`);
    const graph = `[0:v]split=${roles.length}${labels.join("")};` +
      roles.map((role, index) => `${labels[index]}scale='min(${widths[role]},iw)':-2[o${index}]`).join(";");
    await this.ffmpeg(cell, [
      "-ss", String(atSeconds), "-i", input, "-filter_complex", graph,
      ...files.flatMap((file, index) => ["-map", `[o${index}]`, "-frames:v", "1", `${CELL_FOLDER}/${file.name}`]),
    ], STILL_LIMITS);
    return files;
  }

  private async ffmpeg(cell: Cell, args: string[], limits: CellLimits): Promise<void> {
    const outcome = await cell.run("ffmpeg", ["-v", "error", "-y", ...args], limits, this.stopping.signal);
    if (outcome.ok) return;
    const said = outcome.stderr.trim().split("\n").pop();
    throw new Error(
      {
        "wall-clock": `ffmpeg took longer than the ${limits.wallMs / 60_000} minutes it may take on one file.`,
        "processor-time": `ffmpeg needed more than the ${limits.cpuSeconds} seconds of processor time it may use on one file.`,
        crashed: `ffmpeg stopped while reading the file; it may need more than the ${limits.memoryBytes / MB} MB of memory it may use.`,
        failed: `ffmpeg failed: ${said || "it gave no reason"}`,
      }[outcome.broke],
    );
  }

  private async store(cell: Cell, source: ArtifactRow, derived: DerivedFile): Promise<void> {
    const id = newId("art");
    const inside = `${CELL_FOLDER}/${derived.name}`;
    const probe = derived.role === "proxy" ? await probeMedia(cell, inside) : null;
    const pageCount = derived.role === "rendition" ? await pdfPageCount(cell, inside) : null;
    const { sizeBytes, checksumSha256 } = await this.storage.adopt(id, cell.hostPath(derived.name));
    const measured = mergeMeasurements(
      { durationMs: null, width: null, height: null, pageCount: null },
      { durationMs: derived.role === "proxy" ? (probe?.durationMs ?? null) : null, width: probe?.width ?? null, height: probe?.height ?? null, pageCount },
    );
    const at = new Date(this.now()).toISOString();
    const replaced = await this.db.all<{ id: string }>("SELECT id FROM artifacts WHERE version_id = ? AND role = ? AND state = 'committed'", [
      source.version_id,
      derived.role,
    ]);
    const stored = await this.db.transaction(async () => {
      // A master replaced while this file was being made leaves it with nothing to belong to.
      if (!(await artifactRow(this.db, source.id))) return false;
      // A re-derivation replaces the earlier file of the same role rather than piling up copies.
      for (const old of replaced) await this.db.run("DELETE FROM artifacts WHERE id = ?", [old.id]);
      await this.db.run(
        `INSERT INTO artifacts (id, seq, version_id, role, filename, mime, size_bytes, checksum_sha256, duration_ms, width, height, page_count, state, created_at, committed_at)
         VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'committed', ?, ?)`,
        [id, await nextSeq(this.db, "artifacts"), source.version_id, derived.role, derived.filename, derived.mime, sizeBytes, checksumSha256,
          measured.durationMs, measured.width, measured.height, measured.pageCount, at, at],
      );
      // The master's own record then tells the library how many pages the deck it became has.
      if (measured.pageCount !== null) {
        await this.db.run("UPDATE artifacts SET page_count = ? WHERE id = ?", [measured.pageCount, source.id]);
      }
      return true;
    });
    if (!stored) {
      await this.storage.remove(id);
      return;
    }
    for (const old of replaced) await this.storage.remove(old.id);
  }

  private async touchItemOf(versionId: string): Promise<void> {
    const version = await versionRow(this.db, versionId);
    if (!version) return;
    await this.db.run("UPDATE items SET updated_at = ? WHERE id = ?", [new Date(this.now()).toISOString(), version.item_id]);
    await bumpRevision(this.db, version.item_id);
  }
}

/** "Q3 review.pptx" is delivered as "Q3 review.pdf", so a rep's saved copy keeps its name. */
function renditionName(sourceFilename: string): string {
  const dot = sourceFilename.lastIndexOf(".");
  return `${dot > 0 ? sourceFilename.slice(0, dot) : sourceFilename}.pdf`;
}
