import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startTestServer, type TestServer } from "../src/testing.ts";
import { hasTool } from "../src/services/tools.ts";
import { inflatingText, odp, ODP_CONTENT, odpPages, png, pptxWithLinkedPictures } from "./office-files.ts";
import { call, createItemWithFile, signIn } from "./support.ts";

const PPTX = "application/vnd.openxmlformats-officedocument.presentationml.presentation";

/** A flat OpenDocument presentation with one line of text per slide. */
function flatPresentation(slides: string[]): string {
  const pages = slides
    .map(
      (text, index) =>
        `<draw:page draw:name="s${index + 1}"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="3cm">` +
        `<draw:text-box><text:p>${text}</text:p></draw:text-box></draw:frame></draw:page>`,
    )
    .join("");
  return `<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
  xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.3"
  office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:body><office:presentation>${pages}</office:presentation></office:body></office:document>`;
}

/** Saves the slides as a real .pptx through the same office suite the server converts with. */
function makePptx(dir: string, slides: string[]): Buffer {
  const flat = join(dir, "deck.fodp");
  writeFileSync(flat, flatPresentation(slides));
  execFileSync("soffice", [`-env:UserInstallation=file://${join(dir, "profile")}`, "--headless", "--norestore", "--convert-to", "pptx", "--outdir", dir, flat], {
    stdio: "ignore",
    timeout: 120_000,
  });
  return readFileSync(join(dir, "deck.pptx"));
}

interface Board {
  derivationsInFlight: { itemId: string; missing: string[] }[];
  failedArtifacts: { id: string; filename: string; error: string | null }[];
}

describe.runIf(hasTool("soffice") && hasTool("pdfinfo") && hasTool("bwrap"))("presentations converted to PDF decks", () => {
  let server: TestServer;
  let token: string;
  let workDir: string;
  let pptx: Buffer;

  beforeAll(async () => {
    workDir = mkdtempSync(join(tmpdir(), "orvane-convert-"));
    pptx = makePptx(workDir, ["Why now", "What it costs", "Who signed"]);
    server = await startTestServer();
    token = (await signIn(server, server.accounts.admin!)).accessToken;
  }, 180_000);
  afterAll(async () => {
    await server?.close();
    rmSync(workDir, { recursive: true, force: true });
  });

  const artifactsOf = (versionId: string) =>
    server.ctx.db.all('SELECT role, filename, mime, page_count AS "pageCount", derivation FROM artifacts WHERE version_id = ? ORDER BY seq', [versionId]);

  it("answers the commit at once, lists the deck as still converting, then adds a rendition with its pages counted", async () => {
    const uploaded = await createItemWithFile(server, token, { title: "Pricing deck", kind: "video" }, { name: "Pricing.pptx", mime: PPTX, bytes: pptx });

    // The commit has answered; LibreOffice takes seconds, so the work is still queued or running.
    expect(await artifactsOf(uploaded.versionId)).toEqual([{ role: "source", filename: "Pricing.pptx", mime: PPTX, pageCount: null, derivation: "pending" }]);
    const during = (await call(server, "GET", "/api/publish-board", { token })).body as Board;
    expect(during.derivationsInFlight).toContainEqual(expect.objectContaining({ itemId: uploaded.itemId, missing: ["rendition"] }));

    await server.ctx.derivations.idle();
    expect(await artifactsOf(uploaded.versionId)).toEqual([
      { role: "source", filename: "Pricing.pptx", mime: PPTX, pageCount: 3, derivation: "done" },
      { role: "rendition", filename: "Pricing.pdf", mime: "application/pdf", pageCount: 3, derivation: null },
    ]);
    const detail = (await call(server, "GET", `/api/items/${uploaded.itemId}`, { token })).body as { kind: string };
    expect(detail.kind).toBe("deck");
    const after = (await call(server, "GET", "/api/publish-board", { token })).body as Board;
    expect(after.derivationsInFlight).toEqual([]);
  }, 180_000);

  it("lists a presentation that cannot be read under the conversion problems with a sentence", async () => {
    const truncated = pptx.subarray(0, Math.floor(pptx.length / 3));
    const uploaded = await createItemWithFile(server, token, { title: "Broken deck", kind: "deck" }, { name: "Broken.pptx", mime: PPTX, bytes: truncated });
    await server.ctx.derivations.idle();

    expect(await artifactsOf(uploaded.versionId)).toEqual([{ role: "source", filename: "Broken.pptx", mime: PPTX, pageCount: null, derivation: "failed" }]);
    const board = (await call(server, "GET", "/api/publish-board", { token })).body as Board;
    expect(board.failedArtifacts).toContainEqual({
      id: uploaded.artifactId,
      filename: "Broken.pptx",
      itemTitle: "Broken deck",
      error: "Broken.pptx could not be turned into a PDF: LibreOffice could not read it as a presentation within the 1536 MB of memory a conversion may use. Open it in PowerPoint or Impress, save it again and upload that copy.",
    });
  }, 180_000);
});

describe.runIf(hasTool("soffice") && hasTool("pdfinfo") && hasTool("bwrap"))("hostile presentations", () => {
  let server: TestServer;
  let token: string;
  let imageHost: Server;
  const asked: string[] = [];

  beforeAll(async () => {
    server = await startTestServer();
    token = (await signIn(server, server.accounts.admin!)).accessToken;
    imageHost = createServer((request, response) => {
      asked.push(request.url ?? "");
      response.setHeader("content-type", "image/png");
      response.end(png(41, 19, [30, 200, 30]));
    });
    await new Promise<void>((resolve) => imageHost.listen(0, "127.0.0.1", resolve));
  });
  afterAll(async () => {
    await new Promise((resolve) => imageHost?.close(resolve));
    await server?.close();
  });

  const upload = (title: string, name: string, mime: string, bytes: Buffer) =>
    createItemWithFile(server, token, { title, kind: "deck" }, { name, mime, bytes });
  const rendition = async (versionId: string) => {
    const row = await server.ctx.db.get<{ id: string }>("SELECT id FROM artifacts WHERE version_id = ? AND role = 'rendition'", [versionId]);
    if (!row) return null;
    // Copied out of whichever store the server keeps its files in, into its data folder.
    const copy = join(server.dataDir, `${row.id}.pdf`);
    await server.ctx.storage.copyToFile(row.id, copy);
    return copy;
  };
  const imagesIn = (pdf: string) =>
    execFileSync("pdfimages", ["-list", pdf], { encoding: "utf8" })
      .split("\n")
      .slice(2)
      .filter(Boolean)
      .map((line) => line.trim().split(/\s+/).slice(3, 5).join("x"));

  it("converts without reading the server's files or reaching the network, and stops a bomb at its bound while the queue goes on", async () => {
    // Another item's stored file, still in draft: what a hostile deck tried to pull into its PDF.
    const draft = await createItemWithFile(server, token, { title: "Unreleased", kind: "image" }, {
      name: "unreleased.png",
      mime: "image/png",
      bytes: png(37, 23, [200, 30, 30]),
    });
    const stored = `file://${join(server.ctx.paths.objects, draft.artifactId)}`;
    const linkedImage = `http://127.0.0.1:${(imageHost.address() as AddressInfo).port}/linked.png`;

    const bomb = await upload("Bomb", "Bomb.odp", "application/vnd.oasis.opendocument.presentation", odp(
      await inflatingText(
        `${ODP_CONTENT.prefix}<draw:page draw:name="p1"><draw:frame svg:x="1cm" svg:y="1cm" svg:width="20cm" svg:height="10cm"><draw:text-box><text:p>`,
        1024,
        `</text:p></draw:text-box></draw:frame></draw:page>${ODP_CONTENT.suffix}`,
      ),
    ));
    const pptx = await upload("Linked pictures", "Linked.pptx", PPTX, pptxWithLinkedPictures("Slide with links", [stored, linkedImage]));
    const opendocument = await upload("Linked images", "Linked.odp", "application/vnd.oasis.opendocument.presentation",
      odp(odpPages([{ text: "Page with links", linkedImages: [stored, linkedImage] }])));
    await server.ctx.derivations.idle();

    const board = (await call(server, "GET", "/api/publish-board", { token })).body as Board;
    expect(board.failedArtifacts).toContainEqual(expect.objectContaining({
      id: bomb.artifactId,
      error: "Bomb.odp could not be turned into a PDF: LibreOffice could not read it as a presentation within the 1536 MB of memory a conversion may use. Open it in PowerPoint or Impress, save it again and upload that copy.",
    }));
    for (const [converted, text] of [[pptx, "Slide with links"], [opendocument, "Page with links"]] as const) {
      const pdf = await rendition(converted.versionId);
      expect(pdf, text).not.toBeNull();
      expect(execFileSync("pdftotext", [pdf!, "-"], { encoding: "utf8" })).toContain(text);
      expect(imagesIn(pdf!)).not.toContain("37x23");
      expect(imagesIn(pdf!)).not.toContain("41x19");
    }
    expect(asked).toEqual([]);
  }, 180_000);
});
