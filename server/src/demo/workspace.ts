import { mkdtemp, rm, copyFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { zItemTags, type ItemKind, type ItemStatus, type Measurements, type UserRole } from "@orvane/shared";
import type { ServerContext } from "../context.ts";
import { isoAt } from "../iso-time.ts";
import { generatePassword } from "../crypto/passwords.ts";
import { createAccount, setPassword, userByEmail } from "../services/accounts.ts";
import { createItem, createVersion, purgeItem, updateItem } from "../services/catalog.ts";
import { allItemRows, markDemoSeeded, workspace } from "../services/catalog-store.ts";
import { ingestFile } from "./ingest.ts";
import { canMakeMedia, makeDeck, makeImage, makeVideo } from "./media.ts";

export interface DemoAccount {
  role: UserRole;
  name: string;
  email: string;
  /** The environment variable that may supply this account's password. */
  passwordVariable: string;
}

export const DEMO_ACCOUNTS: readonly DemoAccount[] = [
  { role: "super_admin", name: "Morgan Hale", email: "owner@example.com", passwordVariable: "ORVANE_DEMO_SUPER_ADMIN_PASSWORD" },
  { role: "admin", name: "Priya Nair", email: "admin@example.com", passwordVariable: "ORVANE_DEMO_ADMIN_PASSWORD" },
  { role: "operator", name: "Tomas Berg", email: "operator@example.com", passwordVariable: "ORVANE_DEMO_OPERATOR_PASSWORD" },
  { role: "rep", name: "Leila Haddad", email: "rep@example.com", passwordVariable: "ORVANE_DEMO_REP_PASSWORD" },
];

export interface DemoAccountOutcome {
  role: UserRole;
  email: string;
  /** Null when the account already existed and its password was left alone. */
  password: string | null;
}

/** Creates the demo accounts that are missing; existing ones keep their password unless asked. */
export async function seedDemoAccounts(ctx: ServerContext, env: NodeJS.ProcessEnv, resetPasswords: boolean): Promise<DemoAccountOutcome[]> {
  const outcomes: DemoAccountOutcome[] = [];
  for (const account of DEMO_ACCOUNTS) {
    const existing = await userByEmail(ctx.db, account.email);
    if (existing && !resetPasswords) {
      outcomes.push({ role: account.role, email: account.email, password: null });
      continue;
    }
    const password = env[account.passwordVariable] || generatePassword({ email: account.email, name: account.name });
    if (existing) await setPassword(ctx, existing.id, password, false);
    else await createAccount(ctx, { email: account.email, name: account.name, role: account.role, password, mustChangePassword: false });
    outcomes.push({ role: account.role, email: account.email, password });
  }
  return outcomes;
}

interface DemoItem {
  title: string;
  summary: string;
  clientName: string | null;
  status: ItemStatus;
  tags: unknown;
  media: (folder: string) => Promise<DemoFile>;
  /** Another cut uploaded as a second version, so the first is superseded. */
  secondCut?: { changelog: string; media: (folder: string) => Promise<DemoFile> };
  destroy?: boolean;
}

/** A made file with what its maker knows of it, as an uploading laptop measures before it sends. */
interface DemoFile {
  file: string;
  mime: string;
  measured: Partial<Measurements>;
}

const video = (name: string, title: string, seconds: number, colour: string, codec: "h264" | "hevc" = "h264") =>
  async (folder: string): Promise<DemoFile> => ({
    file: await makeVideo(folder, name, title, seconds, colour, codec),
    mime: "video/mp4",
    measured: { durationMs: seconds * 1000, width: 640, height: 360 },
  });
const image = (name: string, title: string, colour: string) =>
  async (folder: string): Promise<DemoFile> => ({ file: await makeImage(folder, name, title, colour), mime: "image/png", measured: { width: 1280, height: 720 } });

function demoItems(publicOrigin: string): DemoItem[] {
  const deck = (name: string, pages: Parameters<typeof makeDeck>[2]) =>
    async (folder: string): Promise<DemoFile> => ({ file: await makeDeck(folder, name, pages), mime: "application/pdf", measured: { pageCount: pages.length } });
  return [
    {
      title: "Kestrel Bay Towers walkthrough",
      summary: "A dusk-to-night flythrough of three residential towers, built from the live digital twin.",
      clientName: "Kestrel Bay Developments",
      status: "published",
      tags: {
        facets: { sectors: ["real-estate"], serviceLines: ["ai-digital-twins"], regions: ["uae"], deliveryTypes: ["virtual-tour"], projectScales: ["community"], clientTypes: ["developer"], years: [2025] },
        signals: { crowdPleaser: 5, dealCloser: 4, wowFactor: 5, technicalDepth: 2, audienceFit: ["c-suite", "end-user"], answersObjection: ["engagement-uncertain"], budgetBand: ["500k-1m"], showWhen: "Open with it when the room has not seen a twin before.", avoidWhen: null },
      },
      media: video("kestrel-bay-day.mp4", "Kestrel Bay - first cut", 6, "0x1d3557"),
      secondCut: { changelog: "Re-cut with the night sequence", media: video("kestrel-bay-night.mp4", "Kestrel Bay Towers", 8, "0x14213d") },
    },
    {
      title: "Stadium fan zone activation",
      summary: "Match-day gamification across the concourse: live leaderboards and AR photo moments.",
      clientName: "Riyadh Falcons",
      status: "published",
      tags: {
        facets: { sectors: ["sports"], serviceLines: ["gamification-engagement"], regions: ["saudi-arabia"], deliveryTypes: ["interactive-experience"], clientTypes: ["sports-club"], years: [2024] },
        signals: { crowdPleaser: 4, dealCloser: 3, wowFactor: 4, technicalDepth: 2, audienceFit: ["creative", "end-user"], answersObjection: ["engagement-uncertain"], budgetBand: ["150k-500k"], showWhen: null, avoidWhen: "Skip it for procurement-only rooms." },
      },
      media: video("fan-zone.mp4", "Stadium fan zone", 6, "0x2a9d8f"),
    },
    {
      title: "Clinic training simulator",
      summary: "A mixed-reality theatre rehearsal for surgical teams, recorded in the simulator.",
      clientName: "Northgate Health",
      status: "published",
      tags: {
        facets: { sectors: ["healthcare"], serviceLines: ["xr-experiences"], regions: ["europe"], deliveryTypes: ["simulation"], clientTypes: ["healthcare-provider"], years: [2025] },
        signals: { crowdPleaser: 3, dealCloser: 4, wowFactor: 3, technicalDepth: 5, audienceFit: ["technical"], answersObjection: ["tech-risk", "in-house-capability"], budgetBand: ["150k-500k"], showWhen: "When they ask how it works under the hood.", avoidWhen: null },
      },
      // An HEVC master, so the server makes the H.264 proxy that every desktop can play.
      media: video("clinic-simulator-hevc.mp4", "Clinic training simulator", 5, "0x6d597a", "hevc"),
    },
    {
      title: "Harbour district masterplan",
      summary: "The masterplan render used for the investor launch.",
      clientName: "Harbour Authority",
      status: "published",
      tags: {
        facets: { sectors: ["real-estate"], serviceLines: ["spatial-computing"], regions: ["gcc-other"], projectScales: ["city-mega-project"], clientTypes: ["government"], years: [2023] },
        signals: { crowdPleaser: 4, dealCloser: 2, wowFactor: 4, technicalDepth: 1, audienceFit: ["c-suite"], answersObjection: [], budgetBand: ["1m-plus"], showWhen: null, avoidWhen: null },
      },
      media: image("harbour-masterplan.png", "Harbour district masterplan", "0x264653"),
    },
    {
      title: "Museum night installation",
      summary: "Projection-mapped galleries for a late opening.",
      clientName: null,
      status: "published",
      tags: { facets: { sectors: ["entertainment"], serviceLines: ["immersive-environments"], regions: ["europe"] }, signals: {} },
      media: image("museum-night.png", "Museum night installation", "0x9d4edd"),
    },
    {
      title: "Capabilities deck",
      summary: "Who we are, what we build and how a project runs, in six pages.",
      clientName: null,
      status: "published",
      tags: {
        facets: { sectors: ["real-estate", "sports", "healthcare"], serviceLines: ["ai-digital-twins", "xr-experiences"], regions: ["global"] },
        signals: { crowdPleaser: 3, dealCloser: 3, wowFactor: 2, technicalDepth: 3, audienceFit: ["procurement", "c-suite"], answersObjection: ["trust-reference", "timeline"], budgetBand: ["150k-500k", "500k-1m"], showWhen: null, avoidWhen: null },
      },
      media: deck("capabilities.pdf", [
        { title: "Orvane Studios", lines: ["Digital twins, XR and immersive work", "for developers, brands and governments"] },
        { title: "What we build", lines: ["Digital twins of towers and districts", "Training simulators", "Fan and visitor experiences"] },
        { title: "Watch it move", lines: ["A thirty-second teaser, played on the stage."], links: [{ label: "Play the fan zone teaser", uri: `${publicOrigin}/public/fan-zone-teaser.mp4` }] },
        { title: "How a project runs", lines: ["Discovery - 2 weeks", "Build - 8 to 14 weeks", "Launch and operate"] },
        { title: "References", lines: ["Kestrel Bay, Northgate Health, Riyadh Falcons"], links: [{ label: "Read the case studies online", uri: "https://example.com/case-studies" }] },
        { title: "Thank you", lines: ["Questions?"] },
      ]),
    },
    {
      title: "Digital twin ROI case study",
      summary: "Sales velocity before and after the twin went live, in four pages.",
      clientName: "Kestrel Bay Developments",
      status: "published",
      tags: {
        facets: { sectors: ["real-estate"], serviceLines: ["ai-digital-twins"], regions: ["uae", "saudi-arabia"] },
        signals: { crowdPleaser: 2, dealCloser: 5, wowFactor: 1, technicalDepth: 3, audienceFit: ["c-suite", "procurement"], answersObjection: ["roi-unclear", "budget"], budgetBand: ["500k-1m", "1m-plus"], showWhen: "Close with it when the budget question comes up.", avoidWhen: null },
      },
      media: deck("roi-case-study.pdf", [
        { title: "The question", lines: ["Does a digital twin sell apartments faster?"] },
        { title: "Before", lines: ["11 weeks from launch to 50% sold"] },
        { title: "After", lines: ["6 weeks from launch to 50% sold"] },
        { title: "What it cost", lines: ["Paid back within the first release"] },
      ]),
    },
    {
      title: "Metaverse showroom concept",
      summary: "An early concept still, not ready for reps.",
      clientName: null,
      status: "draft",
      tags: { facets: { serviceLines: ["metaverse-virtual-ecosystems"] }, signals: {} },
      media: image("metaverse-concept.png", "Metaverse showroom concept", "0x3a0ca3"),
    },
    {
      title: "Retired showroom tour",
      summary: "The 2022 showroom, kept for the record.",
      clientName: "Kestrel Bay Developments",
      status: "archived",
      tags: { facets: { sectors: ["real-estate"], years: [2022] }, signals: { crowdPleaser: 2 } },
      media: video("retired-showroom.mp4", "Retired showroom tour", 4, "0x555b6e"),
    },
    {
      title: "Cancelled pitch film",
      summary: "Destroyed after the pitch was withdrawn.",
      clientName: null,
      status: "published",
      tags: { facets: {}, signals: {} },
      media: video("cancelled-pitch.mp4", "Cancelled pitch", 4, "0x7f1d1d"),
      destroy: true,
    },
  ];
}

/** Runs at most `width` of the given tasks at once, in the order they were handed over. */
function concurrency(width: number): <T>(task: () => Promise<T>) => Promise<T> {
  let running = 0;
  const waiting: (() => void)[] = [];
  return async (task) => {
    if (running >= width) await new Promise<void>((resolve) => waiting.push(resolve));
    running += 1;
    try {
      return await task();
    } finally {
      running -= 1;
      waiting.shift()?.();
    }
  };
}

function kindOf(mime: string): ItemKind {
  return mime.startsWith("video/") ? "video" : mime.startsWith("image/") ? "image" : "deck";
}

/**
 * Fills an empty workspace with the demo catalogue. It runs once: a workspace that already has
 * items, or was seeded before, is left exactly as it is.
 */
export async function seedDemoCatalogue(ctx: ServerContext, publicOrigin: string): Promise<"seeded" | "already-present"> {
  if ((await workspace(ctx.db)).demo_seeded_at !== null || (await allItemRows(ctx.db)).length > 0) return "already-present";
  if (!canMakeMedia()) throw new Error("ffmpeg is needed to make the demo videos and images; install it and seed again");
  const folder = await mkdtemp(join(tmpdir(), "orvane-demo-"));
  try {
    // Media are made two at a time while earlier items are already being stored and derived.
    const limit = concurrency(2);
    const teaser = limit(() => makeVideo(folder, "fan-zone-teaser.mp4", "Fan zone teaser", 4, "0x264653"));
    const prepared = demoItems(publicOrigin).map((demo) => ({
      demo,
      first: limit(() => demo.media(folder)),
      cut: demo.secondCut ? limit(() => demo.secondCut!.media(folder)) : null,
    }));
    await copyFile(await teaser, join(ctx.paths.publicFiles, "fan-zone-teaser.mp4"));
    for (const { demo, first: making, cut: makingCut } of prepared) {
      const first = await making;
      const tags = zItemTags.parse(demo.tags);
      const { id, versionId } = await createItem(ctx, { title: demo.title, kind: kindOf(first.mime), summary: demo.summary, clientName: demo.clientName, tags });
      await ingestFile(ctx, id, versionId, first);
      if (demo.status !== "draft") await updateItem(ctx, id, { status: demo.status === "archived" ? "published" : demo.status });
      if (demo.secondCut && makingCut) {
        const cut = await makingCut;
        const next = await createVersion(ctx, id, { changelog: demo.secondCut.changelog, notifyReps: false });
        await ingestFile(ctx, id, next.id, cut);
        if (demo.status !== "draft") await updateItem(ctx, id, { status: "published" });
      }
      if (demo.status === "archived") await updateItem(ctx, id, { status: "archived" });
      if (demo.destroy) {
        await ctx.derivations.idle();
        await purgeItem(ctx, id);
      }
    }
    await ctx.derivations.idle();
    await markDemoSeeded(ctx.db, isoAt(ctx.now()));
    return "seeded";
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
}
