import { emptyBuyerContext, zItemTags, type BuyerContext, type ManifestItem } from "@orvane/shared";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { suggestRunOfShow, type SuggestOptions } from "../src/services/suggest.ts";
import { startTestServer, type TestServer } from "../src/testing.ts";
import { call, signIn } from "./support.ts";

function item(id: string, runtimeSeconds: number, tags: { facets?: object; signals?: object } = {}, clientName: string | null = null): ManifestItem {
  return {
    itemId: id,
    title: id,
    kind: "video",
    summary: null,
    clientName,
    status: "published",
    currentVersionId: `${id}-v1`,
    versionNo: 1,
    changelog: "First version",
    publishedAt: null,
    updatedAt: "2026-03-01T09:00:00.000Z",
    tags: zItemTags.parse({ facets: tags.facets ?? {}, signals: tags.signals ?? {} }),
    artifacts: [],
    presentationArtifactId: `${id}-a`,
    payloadBytes: 1,
    runtimeMs: runtimeSeconds * 1000,
  };
}

function context(fields: Partial<BuyerContext>): BuyerContext {
  return { ...emptyBuyerContext(), ...fields };
}

/** A small portfolio with the shape of a real one: two items per client at most, three sectors. */
const CATALOGUE: ManifestItem[] = [
  item(
    "tower-film",
    300,
    {
      facets: { sectors: ["real-estate"], serviceLines: ["ai-digital-twins"], regions: ["uae"] },
      signals: { crowdPleaser: 4, dealCloser: 3, wowFactor: 5, technicalDepth: 2, audienceFit: ["c-suite"] },
    },
    "Kestrel Bay",
  ),
  item(
    "roi-deck",
    240,
    {
      facets: { sectors: ["real-estate"], serviceLines: ["ai-digital-twins"], regions: ["uae"] },
      signals: { dealCloser: 5, wowFactor: 1, audienceFit: ["c-suite", "procurement"], answersObjection: ["budget", "roi-unclear"], budgetBand: ["500k-1m"] },
    },
    "Kestrel Bay",
  ),
  item(
    "simulator",
    420,
    {
      facets: { sectors: ["healthcare"], serviceLines: ["xr-experiences"], regions: ["europe"] },
      signals: { crowdPleaser: 3, dealCloser: 4, wowFactor: 3, technicalDepth: 5, audienceFit: ["technical"], answersObjection: ["tech-risk"] },
    },
    "Northgate Health",
  ),
  item(
    "fan-zone",
    180,
    {
      facets: { sectors: ["sports"], serviceLines: ["gamification-engagement"], regions: ["saudi-arabia"] },
      signals: { crowdPleaser: 4, dealCloser: 3, wowFactor: 4, audienceFit: ["end-user"] },
    },
    "Riyadh Falcons",
  ),
  item("capabilities", 180, {
    facets: { sectors: ["real-estate", "sports", "healthcare"], serviceLines: ["ai-digital-twins", "xr-experiences"], regions: ["global"] },
    signals: { crowdPleaser: 3, dealCloser: 3, wowFactor: 2, technicalDepth: 3, audienceFit: ["procurement", "c-suite"], answersObjection: ["trust-reference", "timeline"] },
  }),
  item("museum", 60, { facets: { sectors: ["entertainment"], serviceLines: ["immersive-environments"], regions: ["europe"] } }),
];

const CLIENT_NAMES = /kestrel|northgate|riyadh|falcons/i;

describe("suggestions over a fixed catalogue", () => {
  it.each<[string, Partial<BuyerContext>, SuggestOptions, [string, string][], number, string[]]>([
    [
      "a real-estate board meeting worried about budget",
      { sector: "real-estate", audience: "c-suite", objections: ["budget"], budgetBand: "500k-1m" },
      {},
      [["tower-film", "hook"], ["capabilities", "support"], ["roi-deck", "close"]],
      720,
      [
        "Opens the meeting because it is Real Estate work, it works well for the C-suite and it is one of the most striking pieces we have.",
        "Keeps the story moving because it is Real Estate work and it works well for the C-suite.",
        "Closes the meeting because it is Real Estate work, it answers concerns about budget, it works well for the C-suite, it matches the budget you are working with and it is the piece that most often moves a project forward.",
      ],
    ],
    [
      "a technical healthcare room worried about risk",
      { sector: "healthcare", audience: "technical", objections: ["tech-risk", "timeline"] },
      {},
      [["simulator", "hook"], ["capabilities", "close"]],
      600,
      [
        "Opens the meeting because it is Healthcare work, it answers concerns about technical risk and it works well for a technical audience.",
        "Closes the meeting because it is Healthcare work and it answers concerns about timeline.",
      ],
    ],
    [
      "a five-minute slot with no description: the strongest that fit, never over time",
      { meetingMinutes: 5 },
      {},
      [["fan-zone", "hook"], ["museum", "close"]],
      240,
      [
        "Opens the meeting because it is one of the most striking pieces we have.",
        "Closes the meeting because it is among the strongest general work in the portfolio.",
      ],
    ],
    [
      "one item per service line",
      { sector: "real-estate", audience: "c-suite" },
      { maxPerServiceLine: 1 },
      [["tower-film", "support"]],
      300,
      ["Keeps the story moving because it is Real Estate work, it works well for the C-suite and it lands well with almost any room."],
    ],
    [
      "one item per client",
      { sector: "real-estate", audience: "c-suite" },
      { uniqueClients: true },
      [["tower-film", "hook"], ["capabilities", "close"]],
      480,
      [
        "Opens the meeting because it is Real Estate work, it works well for the C-suite and it is one of the most striking pieces we have.",
        "Closes the meeting because it is Real Estate work and it works well for the C-suite.",
      ],
    ],
  ])("%s", (_case, fields, options, order, totalSeconds, reasons) => {
    const buyer = context(fields);
    const plan = suggestRunOfShow(CATALOGUE, buyer, options);
    expect(plan.slots.map((slot) => [slot.itemId, slot.arc])).toEqual(order);
    expect(plan.slots.map((slot) => slot.reason)).toEqual(reasons);
    expect(plan.totalSeconds).toBe(totalSeconds);
    expect(plan.targetSeconds).toBe(buyer.meetingMinutes * 60);
    expect(plan.totalSeconds).toBeLessThanOrEqual(plan.targetSeconds);
    for (const reason of reasons) {
      // One sentence a rep can say out loud: one full stop, at the end, and no client named.
      expect(reason).toMatch(/^[A-Z][^.]*\.$/);
      expect(reason).not.toMatch(CLIENT_NAMES);
    }
  });

  it("caps every service line an item carries", () => {
    const plan = suggestRunOfShow(CATALOGUE, context({ meetingMinutes: 60 }), { maxPerServiceLine: 1 });
    const lines = plan.slots.flatMap((slot) => CATALOGUE.find((entry) => entry.itemId === slot.itemId)?.tags.facets.serviceLines ?? []);
    expect(lines.length).toBeGreaterThan(0);
    expect(new Set(lines).size).toBe(lines.length);
  });

  it("gives the same plan whatever order the catalogue arrives in", () => {
    const buyer = context({ audience: "procurement", meetingMinutes: 12 });
    const plan = suggestRunOfShow(CATALOGUE, buyer);
    expect(suggestRunOfShow([...CATALOGUE].reverse(), buyer)).toEqual(plan);
    // Equal scores and titles fall back to the id, so duplicates of one item still order the same way.
    const twins = [item("b", 60), item("a", 60)].map((entry) => ({ ...entry, title: "Same" }));
    expect(suggestRunOfShow(twins, context({})).slots.map((slot) => slot.itemId)).toEqual(
      suggestRunOfShow([...twins].reverse(), context({})).slots.map((slot) => slot.itemId),
    );
  });

  it("clamps out-of-range scores so they cannot outweigh a real match", () => {
    const inflated = item("inflated", 240);
    inflated.tags.signals.crowdPleaser = 99;
    const fits = item("fits", 240, { signals: { audienceFit: ["technical"], answersObjection: ["tech-risk"], crowdPleaser: 1 } });
    const plan = suggestRunOfShow([inflated, fits], context({ audience: "technical", objections: ["tech-risk"], meetingMinutes: 5 }));
    expect(plan.slots.map((slot) => slot.itemId)).toEqual(["fits"]);
  });

  it("describes a workspace's facet value that spells a client instead of naming it", () => {
    const own = item("own", 60, { facets: { sectors: ["kestrel-bay-homes"] } }, "Kestrel Bay");
    const [slot] = suggestRunOfShow([own], context({ sector: "kestrel-bay-homes" })).slots;
    expect(slot?.reason).toBe("Keeps the story moving because it is work from the sector you picked.");
  });

  it.each([
    ["an empty catalogue", [], context({}), "Nothing is published yet, so there is nothing to suggest."],
    [
      "no item in the wanted sector and region",
      CATALOGUE,
      context({ sector: "defence", region: "usa" }),
      "Nothing in the catalogue matches this sector and region; widen the meeting description to see general material.",
    ],
    [
      "nothing judged for this meeting",
      [item("x", 300)],
      context({ audience: "creative", meetingMinutes: 5 }),
      "Nothing in the catalogue is tagged or judged for this meeting yet, so these are the strongest general items.",
    ],
    ["items all longer than the meeting", [item("x", 900)], context({ meetingMinutes: 5 }), "Every matching item runs longer than the 5-minute meeting."],
    [
      "a catalogue too thin for the meeting",
      [item("short", 120)],
      context({ meetingMinutes: 30 }),
      "The catalogue fills only about 2 of the 30 minutes with material that fits; leave room for conversation or plan more to say.",
    ],
  ])("notes %s", (_case, items, buyer, note) => {
    expect(suggestRunOfShow(items, buyer).notes).toEqual([note]);
  });
});

describe("the suggestion call", () => {
  let server: TestServer;
  let token: string;
  beforeAll(async () => {
    server = await startTestServer({ accounts: { rep: { role: "rep" } } });
    const rep = server.accounts.rep;
    if (!rep) throw new Error("the test server made no rep");
    token = (await signIn(server, rep)).accessToken;
  });
  afterAll(() => server.close());

  it("answers a plan for a signed-in rep and refuses a caller without a session", async () => {
    const answer = await call(server, "POST", "/api/run-of-shows/suggest", { token, body: { context: {} } });
    expect(answer.status).toBe(200);
    expect(answer.body).toEqual({ slots: [], notes: ["Nothing is published yet, so there is nothing to suggest."], totalSeconds: 0, targetSeconds: 1800 });
    expect((await call(server, "POST", "/api/run-of-shows/suggest", { body: { context: {} } })).status).toBe(401);
  });

  it.each([1000, 4, 30.5])("refuses a %s-minute meeting with the rule's sentence", async (meetingMinutes) => {
    const answer = await call(server, "POST", "/api/run-of-shows/suggest", { token, body: { context: { meetingMinutes } } });
    expect(answer.status).toBe(400);
    expect(answer.body).toEqual({
      error: "Request body failed validation",
      details: [{ path: "context.meetingMinutes", message: "A meeting runs from 5 to 480 whole minutes" }],
    });
  });
});
