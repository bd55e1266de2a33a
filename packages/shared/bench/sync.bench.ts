// Planning a pass must cost a fraction of reading the manifest it plans from, so the
// ratio of planSync + assessLibraryHealth to JSON.parse of the manifest's text is the figure.
import {
  AUDIENCE_FITS,
  BUDGET_BANDS,
  CLIENT_TYPES,
  DELIVERY_TYPES,
  OBJECTIONS,
  REGIONS,
  SECTORS,
  SERVICE_LINES,
  assessLibraryHealth,
  buildCatalogManifest,
  emptyLocalState,
  planSync,
  type ArtifactRef,
  type ArtifactRole,
  type CatalogManifest,
  type ItemKind,
  type LibraryItem,
  type LocalLibraryState,
} from "../src/index.ts";

const ITEM_COUNT = 10_000;
const ROUNDS = 15;
const GOAL = 0.2;

function pick<T>(list: readonly T[], n: number): T {
  return list[n % list.length]!;
}

function some<T>(list: readonly T[], n: number, count: number): T[] {
  return Array.from({ length: count }, (_, i) => pick(list, n * 7 + i * 3));
}

function hex(n: number): string {
  return (n * 2654435761).toString(16).padStart(8, "0").slice(-8).repeat(8);
}

function artifact(itemIndex: number, role: ArtifactRole, sizeBytes: number, extra: Partial<ArtifactRef>): ArtifactRef {
  return {
    id: `art-${itemIndex}-${role}`,
    role,
    filename: `${role}-${itemIndex}.${role === "thumbnail" ? "jpg" : "mp4"}`,
    mime: role === "thumbnail" ? "image/jpeg" : "video/mp4",
    sizeBytes,
    checksumSha256: hex(itemIndex + sizeBytes),
    durationMs: null,
    width: null,
    height: null,
    pageCount: null,
    ...extra,
  };
}

function libraryItem(i: number): LibraryItem {
  const kind: ItemKind = pick(["video", "deck", "image"] as const, i);
  const mainSize = 5_000_000 + ((i * 7919) % 900_000_000);
  const artifacts =
    kind === "video"
      ? [
          artifact(i, "source", mainSize * 3, { durationMs: 60_000 + (i % 600) * 1000, width: 3840, height: 2160 }),
          artifact(i, "proxy", mainSize, { durationMs: 60_000 + (i % 600) * 1000, width: 1920, height: 1080 }),
          artifact(i, "thumbnail", 80_000 + i, { width: 640, height: 360 }),
        ]
      : kind === "deck"
        ? [
            artifact(i, "source", mainSize / 10, { filename: `deck-${i}.pptx` }),
            artifact(i, "rendition", mainSize / 20, { pageCount: 4 + (i % 40), filename: `deck-${i}.pdf` }),
            artifact(i, "thumbnail", 60_000 + i, { width: 640, height: 360 }),
          ]
        : [artifact(i, "source", mainSize / 100, { width: 4000, height: 3000 }), artifact(i, "thumbnail", 40_000 + i, {})];
  return {
    id: `item-${i}`,
    title: `${pick(["Harbour", "Skyline", "Desert", "Coastal", "Metro"], i)} ${pick(["walkthrough", "reel", "pitch", "case study"], i * 3)} ${i}`,
    kind,
    summary: `A ${kind} made for a client meeting about project ${i}, with the usual talking points.`,
    clientName: `Client ${i % 300}`,
    status: "published",
    tags: {
      facets: {
        sectors: some(SECTORS, i, 2),
        serviceLines: some(SERVICE_LINES, i, 2),
        regions: some(REGIONS, i, 1),
        deliveryTypes: some(DELIVERY_TYPES, i, 1),
        projectScales: [],
        clientTypes: some(CLIENT_TYPES, i, 1),
        years: [2020 + (i % 6)],
      },
      signals: {
        crowdPleaser: 1 + (i % 5),
        dealCloser: 1 + ((i * 3) % 5),
        wowFactor: null,
        technicalDepth: 1 + ((i * 7) % 5),
        audienceFit: some(AUDIENCE_FITS, i, 2),
        answersObjection: some(OBJECTIONS, i, 2),
        budgetBand: some(BUDGET_BANDS, i, 1),
        showWhen: i % 4 === 0 ? "When the room wants to see scale before detail." : null,
        avoidWhen: null,
      },
    },
    currentVersion: {
      id: `ver-${i}-3`,
      versionNo: 3,
      changelog: "Recut the opening and replaced the closing titles.",
      isCurrent: true,
      publishedAt: "2026-02-01T10:00:00.000Z",
      artifacts,
    },
    updatedAt: "2026-02-01T10:00:00.000Z",
  };
}

function localStateFor(manifest: CatalogManifest): LocalLibraryState {
  const local = emptyLocalState();
  manifest.items.forEach((item, i) => {
    if (i % 3 === 0) local.versions[item.itemId] = { versionId: item.currentVersionId, state: "ready", path: `blob-${i}` };
    if (i % 3 === 1) local.versions[item.itemId] = { versionId: `ver-${i}-2`, state: "ready", path: `blob-${i}` };
  });
  local.catalogContentHash = "an-older-hash";
  local.catalogRevision = 40;
  return local;
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)]!;
}

function timeOf(work: () => unknown): number {
  const start = performance.now();
  work();
  return performance.now() - start;
}

const manifest = buildCatalogManifest("ws-bench", 42, Array.from({ length: ITEM_COUNT }, (_, i) => libraryItem(i)));
const text = JSON.stringify(manifest);
const local = localStateFor(manifest);

const parseTimes: number[] = [];
const planTimes: number[] = [];
for (let round = 0; round < ROUNDS; round += 1) {
  parseTimes.push(timeOf(() => JSON.parse(text)));
  planTimes.push(
    timeOf(() => {
      planSync(manifest, local);
      assessLibraryHealth(manifest, local);
    }),
  );
}

const parseMs = median(parseTimes);
const planMs = median(planTimes);
const ratio = planMs / parseMs;
console.log(
  `sync: ${ITEM_COUNT} items (${(text.length / 1e6).toFixed(1)} MB of JSON), ` +
    `planSync + assessLibraryHealth ${planMs.toFixed(2)} ms vs JSON.parse ${parseMs.toFixed(2)} ms: ` +
    `ratio ${ratio.toFixed(2)} (goal at most ${GOAL.toFixed(1)})`,
);
