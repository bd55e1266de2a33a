import {
  humanize,
  type AudienceFit,
  type BuyerContext,
  type ManifestItem,
  type Objection,
  type RunOfShowArc,
  type RunOfShowSuggestion,
  type SuggestedSlot,
} from "@orvane/shared";

export interface SuggestOptions {
  maxPerServiceLine?: number;
  uniqueClients?: boolean;
}

const AUDIENCE_WORDS: Record<AudienceFit, string> = {
  "c-suite": "the C-suite",
  technical: "a technical audience",
  procurement: "procurement",
  creative: "a creative audience",
  "end-user": "end users",
};

const OBJECTION_WORDS: Record<Objection, string> = {
  budget: "budget",
  timeline: "timeline",
  "roi-unclear": "unclear ROI",
  "in-house-capability": "in-house capability",
  "trust-reference": "trust and references",
  "tech-risk": "technical risk",
  "scope-creep": "scope creep",
  "engagement-uncertain": "uncertain engagement",
};

/** Which judged qualities matter most to each room; a score counts double for its audience. */
const AUDIENCE_WEIGHTS: Record<AudienceFit, Partial<Record<ScoreKey, number>>> = {
  "c-suite": { dealCloser: 2, wowFactor: 1.5 },
  technical: { technicalDepth: 2 },
  procurement: { dealCloser: 2, crowdPleaser: 1.5 },
  creative: { wowFactor: 2 },
  "end-user": { crowdPleaser: 2 },
};

type ScoreKey = "crowdPleaser" | "dealCloser" | "wowFactor" | "technicalDepth";
const SCORE_KEYS: readonly ScoreKey[] = ["crowdPleaser", "dealCloser", "wowFactor", "technicalDepth"];

const HARD_MATCH_POINTS = 4;
const AUDIENCE_POINTS = 3;
const OBJECTION_POINTS = 2.5;
const BUDGET_POINTS = 1.5;
const UNJUDGED_QUALITY = 2;
const THIN_PLAN_SHARE = 0.75;

/** Scores are clamped so that a hand-edited 9 or -1 can never skew a plan. */
export function clampScore(score: number | null): number | null {
  if (score === null || !Number.isFinite(score)) return null;
  return Math.min(5, Math.max(1, Math.round(score)));
}

interface Candidate {
  item: ManifestItem;
  score: number;
  seconds: number;
  matchedFacets: string[];
  audience: AudienceFit | null;
  objections: Objection[];
  budget: boolean;
  relevant: boolean;
}

function qualityOf(item: ManifestItem, audience: AudienceFit | null): number {
  const weights = audience ? AUDIENCE_WEIGHTS[audience] : {};
  let sum = 0;
  let weight = 0;
  for (const key of SCORE_KEYS) {
    const score = clampScore(item.tags.signals[key]);
    if (score === null) continue;
    const w = weights[key] ?? 1;
    sum += score * w;
    weight += w;
  }
  return weight === 0 ? UNJUDGED_QUALITY : sum / weight;
}

/**
 * Sector, service line and region are hard terms: an item tagged for another one is left out,
 * while an item not tagged on that facet at all is general material and stays in.
 */
function candidateFor(item: ManifestItem, context: BuyerContext): Candidate | null {
  const matchedFacets: string[] = [];
  const hard: [string | null, string[]][] = [
    [context.sector, item.tags.facets.sectors],
    [context.serviceLine, item.tags.facets.serviceLines],
    [context.region, item.tags.facets.regions],
  ];
  for (const [wanted, tagged] of hard) {
    if (wanted === null) continue;
    if (tagged.includes(wanted)) matchedFacets.push(wanted);
    else if (tagged.length > 0) return null;
  }
  const signals = item.tags.signals;
  const audience = context.audience && signals.audienceFit.includes(context.audience) ? context.audience : null;
  const objections = context.objections.filter((objection) => signals.answersObjection.includes(objection));
  const budget = context.budgetBand !== null && signals.budgetBand.includes(context.budgetBand);
  const score =
    matchedFacets.length * HARD_MATCH_POINTS +
    (audience ? AUDIENCE_POINTS : 0) +
    objections.length * OBJECTION_POINTS +
    (budget ? BUDGET_POINTS : 0) +
    qualityOf(item, context.audience);
  return {
    item,
    score,
    seconds: Math.round(item.runtimeMs / 1000),
    matchedFacets,
    audience,
    objections,
    budget,
    relevant: matchedFacets.length > 0 || audience !== null || objections.length > 0 || budget,
  };
}

function pick(candidates: Candidate[], targetSeconds: number, options: SuggestOptions): Candidate[] {
  const chosen: Candidate[] = [];
  const clients = new Set<string>();
  const perServiceLine = new Map<string, number>();
  let total = 0;
  for (const candidate of candidates) {
    if (total + candidate.seconds > targetSeconds) continue;
    const client = candidate.item.clientName?.trim().toLowerCase();
    if (options.uniqueClients && client && clients.has(client)) continue;
    const lines = candidate.item.tags.facets.serviceLines;
    if (options.maxPerServiceLine !== undefined && lines.some((line) => (perServiceLine.get(line) ?? 0) >= (options.maxPerServiceLine ?? 0))) {
      continue;
    }
    chosen.push(candidate);
    total += candidate.seconds;
    if (client) clients.add(client);
    for (const line of lines) perServiceLine.set(line, (perServiceLine.get(line) ?? 0) + 1);
  }
  return chosen;
}

function score(candidate: Candidate, key: ScoreKey): number {
  return clampScore(candidate.item.tags.signals[key]) ?? 0;
}

function strongest(candidates: Candidate[], key: ScoreKey): Candidate | undefined {
  return [...candidates].sort((a, b) => score(b, key) - score(a, key) || b.score - a.score)[0];
}

/** A hook to open, proof and depth in the middle, and the strongest closer last. */
function arrange(chosen: Candidate[]): { candidate: Candidate; arc: RunOfShowArc }[] {
  let rest = [...chosen];
  const hook = rest.length >= 2 ? strongest(rest, "wowFactor") : undefined;
  rest = rest.filter((candidate) => candidate !== hook);
  const close = rest.length >= 2 ? strongest(rest, "dealCloser") : undefined;
  rest = rest.filter((candidate) => candidate !== close);
  const middle = rest.map((candidate) => ({
    candidate,
    arc: (candidate.objections.length > 0 ? "proof" : score(candidate, "technicalDepth") >= 4 ? "depth" : "support") as RunOfShowArc,
  }));
  const order: Record<RunOfShowArc, number> = { hook: 0, proof: 1, depth: 2, support: 3, close: 4 };
  middle.sort((a, b) => order[a.arc] - order[b.arc] || b.candidate.score - a.candidate.score);
  return [
    ...(hook ? [{ candidate: hook, arc: "hook" as const }] : []),
    ...middle,
    ...(close ? [{ candidate: close, arc: "close" as const }] : []),
  ];
}

const ARC_LEADS: Record<RunOfShowArc, string> = {
  hook: "Opens the meeting",
  proof: "Proof point",
  depth: "Goes deeper",
  support: "Supports the story",
  close: "Closes the meeting",
};

function listed(parts: string[]): string {
  if (parts.length <= 1) return parts.join("");
  return `${parts.slice(0, -1).join(", ")} and ${parts[parts.length - 1]}`;
}

/** One sentence a rep can read aloud: where the slot sits and the evidence that put it there. */
export function reasonFor(candidate: Candidate, arc: RunOfShowArc): string {
  const parts: string[] = [];
  if (candidate.matchedFacets.length > 0) parts.push(`it is tagged for ${listed(candidate.matchedFacets.map(humanize))}`);
  if (candidate.objections.length > 0) {
    const words = candidate.objections.map((objection) => OBJECTION_WORDS[objection]);
    parts.push(`it answers the ${listed(words)} objection${words.length === 1 ? "" : "s"}`);
  }
  if (candidate.audience) parts.push(`it works for ${AUDIENCE_WORDS[candidate.audience]}`);
  if (candidate.budget) parts.push("it fits the budget band");
  const signature: ScoreKey = arc === "hook" ? "wowFactor" : arc === "close" ? "dealCloser" : arc === "depth" ? "technicalDepth" : "crowdPleaser";
  const judged = clampScore(candidate.item.tags.signals[signature]);
  const label = { wowFactor: "wow factor", dealCloser: "deal-closer score", technicalDepth: "technical depth", crowdPleaser: "crowd-pleaser score" }[signature];
  if (judged !== null && judged >= 3) parts.push(`it has a ${label} of ${judged} out of 5`);
  if (parts.length === 0) parts.push("it is among the strongest general items in the catalogue");
  return `${ARC_LEADS[arc]}: ${listed(parts)}.`;
}

export function suggestRunOfShow(items: readonly ManifestItem[], context: BuyerContext, options: SuggestOptions = {}): RunOfShowSuggestion {
  const targetSeconds = context.meetingMinutes * 60;
  const notes: string[] = [];
  if (items.length === 0) {
    return { slots: [], notes: ["Nothing is published yet, so there is nothing to suggest."], totalSeconds: 0, targetSeconds };
  }
  const candidates = items
    .map((item) => candidateFor(item, context))
    .filter((candidate): candidate is Candidate => candidate !== null)
    .sort((a, b) => b.score - a.score || a.item.title.localeCompare(b.item.title));
  if (candidates.length === 0) {
    notes.push("Nothing in the catalogue matches this sector, service line and region. Widen the context to see general material.");
    return { slots: [], notes, totalSeconds: 0, targetSeconds };
  }
  const hasCriteria = context.sector || context.serviceLine || context.region || context.audience || context.budgetBand || context.objections.length > 0;
  if (hasCriteria && !candidates.some((candidate) => candidate.relevant)) {
    notes.push("Nothing in the catalogue is tagged or judged for this meeting yet, so these are the strongest general items.");
  }
  const chosen = pick(candidates, targetSeconds, options);
  if (chosen.length === 0) {
    notes.push(`Every matching item runs longer than the ${context.meetingMinutes}-minute meeting.`);
    return { slots: [], notes, totalSeconds: 0, targetSeconds };
  }
  const totalSeconds = chosen.reduce((sum, candidate) => sum + candidate.seconds, 0);
  if (totalSeconds < targetSeconds * THIN_PLAN_SHARE) {
    const minutes = Math.max(1, Math.round(totalSeconds / 60));
    notes.push(
      `The catalogue fills only about ${minutes} of the ${context.meetingMinutes} minutes with material that fits; leave room for conversation or plan more to say.`,
    );
  }
  const slots: SuggestedSlot[] = arrange(chosen).map(({ candidate, arc }) => ({
    itemId: candidate.item.itemId,
    arc,
    reason: reasonFor(candidate, arc),
  }));
  return { slots, notes, totalSeconds, targetSeconds };
}
