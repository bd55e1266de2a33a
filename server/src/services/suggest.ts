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
  "end-user": "the people who will use it",
};

const OBJECTION_WORDS: Record<Objection, string> = {
  budget: "budget",
  timeline: "timeline",
  "roi-unclear": "return on investment",
  "in-house-capability": "doing it in-house",
  "trust-reference": "references",
  "tech-risk": "technical risk",
  "scope-creep": "scope creep",
  "engagement-uncertain": "whether people will engage",
};

type ScoreKey = "crowdPleaser" | "dealCloser" | "wowFactor" | "technicalDepth";
const SCORE_KEYS: readonly ScoreKey[] = ["crowdPleaser", "dealCloser", "wowFactor", "technicalDepth"];

/** Which judged qualities matter most to each room; a score counts double for its audience. */
const AUDIENCE_WEIGHTS: Record<AudienceFit, Partial<Record<ScoreKey, number>>> = {
  "c-suite": { dealCloser: 2, wowFactor: 1.5 },
  technical: { technicalDepth: 2 },
  procurement: { dealCloser: 2, crowdPleaser: 1.5 },
  creative: { wowFactor: 2 },
  "end-user": { crowdPleaser: 2 },
};

const HARD_MATCH_POINTS = 4;
const AUDIENCE_POINTS = 3;
const OBJECTION_POINTS = 2.5;
const BUDGET_POINTS = 1.5;
const UNJUDGED_QUALITY = 2;
const THIN_PLAN_SHARE = 0.75;
/** Below this a judgement is not something a rep would claim out loud. */
const CLAIMABLE_SCORE = 4;

/** Scores are clamped so that a hand-edited 9 or -1 can never skew a plan. */
export function clampScore(score: number | null): number | null {
  if (score === null || !Number.isFinite(score)) return null;
  return Math.min(5, Math.max(1, Math.round(score)));
}

type HardTerm = "sector" | "serviceLine" | "region";

interface HardMatch {
  term: HardTerm;
  value: string;
}

interface Candidate {
  item: ManifestItem;
  score: number;
  seconds: number;
  matched: HardMatch[];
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
  const matched: HardMatch[] = [];
  const hard: [HardTerm, string | null, string[]][] = [
    ["sector", context.sector, item.tags.facets.sectors],
    ["serviceLine", context.serviceLine, item.tags.facets.serviceLines],
    ["region", context.region, item.tags.facets.regions],
  ];
  for (const [term, wanted, tagged] of hard) {
    if (wanted === null) continue;
    if (tagged.includes(wanted)) matched.push({ term, value: wanted });
    else if (tagged.length > 0) return null;
  }
  const signals = item.tags.signals;
  const audience = context.audience && signals.audienceFit.includes(context.audience) ? context.audience : null;
  const objections = context.objections.filter((objection) => signals.answersObjection.includes(objection));
  const budget = context.budgetBand !== null && signals.budgetBand.includes(context.budgetBand);
  const score =
    matched.length * HARD_MATCH_POINTS +
    (audience ? AUDIENCE_POINTS : 0) +
    objections.length * OBJECTION_POINTS +
    (budget ? BUDGET_POINTS : 0) +
    qualityOf(item, context.audience);
  return {
    item,
    score,
    seconds: Math.round(item.runtimeMs / 1000),
    matched,
    audience,
    objections,
    budget,
    relevant: matched.length > 0 || audience !== null || objections.length > 0 || budget,
  };
}

/** Code-unit order, so the same catalogue gives the same plan whatever the machine's locale. */
function compareText(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

function byStrength(a: Candidate, b: Candidate): number {
  return b.score - a.score || compareText(a.item.title, b.item.title) || compareText(a.item.itemId, b.item.itemId);
}

function clientKey(item: ManifestItem): string | null {
  return item.clientName?.trim().toLowerCase() || null;
}

function pick(candidates: readonly Candidate[], targetSeconds: number, options: SuggestOptions): Candidate[] {
  const chosen: Candidate[] = [];
  const clients = new Set<string>();
  const perServiceLine = new Map<string, number>();
  const cap = options.maxPerServiceLine;
  let total = 0;
  for (const candidate of candidates) {
    if (total + candidate.seconds > targetSeconds) continue;
    const client = clientKey(candidate.item);
    if (options.uniqueClients && client && clients.has(client)) continue;
    const lines = candidate.item.tags.facets.serviceLines;
    if (cap !== undefined && lines.some((line) => (perServiceLine.get(line) ?? 0) >= cap)) continue;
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

function strongest(candidates: readonly Candidate[], key: ScoreKey): Candidate | undefined {
  return [...candidates].sort((a, b) => score(b, key) - score(a, key) || byStrength(a, b))[0];
}

const ARC_ORDER: Record<RunOfShowArc, number> = { hook: 0, proof: 1, depth: 2, support: 3, close: 4 };

/** A hook to open, proof and depth in the middle, and the strongest closer last; one item is neither. */
function arrange(chosen: readonly Candidate[]): { candidate: Candidate; arc: RunOfShowArc }[] {
  let rest = [...chosen];
  const hook = rest.length >= 2 ? strongest(rest, "wowFactor") : undefined;
  rest = rest.filter((candidate) => candidate !== hook);
  const close = hook ? strongest(rest, "dealCloser") : undefined;
  rest = rest.filter((candidate) => candidate !== close);
  const middle = rest.map((candidate) => ({
    candidate,
    arc: (candidate.objections.length > 0 ? "proof" : score(candidate, "technicalDepth") >= 4 ? "depth" : "support") as RunOfShowArc,
  }));
  middle.sort((a, b) => ARC_ORDER[a.arc] - ARC_ORDER[b.arc] || byStrength(a.candidate, b.candidate));
  return [
    ...(hook ? [{ candidate: hook, arc: "hook" as const }] : []),
    ...middle,
    ...(close ? [{ candidate: close, arc: "close" as const }] : []),
  ];
}

const ARC_LEADS: Record<RunOfShowArc, string> = {
  hook: "Opens the meeting",
  proof: "Comes early as proof",
  depth: "Goes into depth",
  support: "Keeps the story moving",
  close: "Closes the meeting",
};

/** What each arc's signature quality lets a rep say, when the item was judged strong on it. */
const ARC_CLAIMS: Record<RunOfShowArc, { key: ScoreKey; claim: string }> = {
  hook: { key: "wowFactor", claim: "it is one of the most striking pieces we have" },
  proof: { key: "dealCloser", claim: "it is the kind of result that moves a project forward" },
  depth: { key: "technicalDepth", claim: "it shows the engineering in detail" },
  support: { key: "crowdPleaser", claim: "it lands well with almost any room" },
  close: { key: "dealCloser", claim: "it is the piece that most often moves a project forward" },
};

const HARD_TERM_CLAUSES: Record<HardTerm, { named: (label: string) => string; unnamed: string }> = {
  sector: { named: (label) => `it is ${label} work`, unnamed: "it is work from the sector you picked" },
  serviceLine: { named: (label) => `it shows our ${label} service`, unnamed: "it shows the service you picked" },
  region: { named: (label) => `it comes from the ${label} region`, unnamed: "it comes from the region you picked" },
};

function listed(parts: readonly string[]): string {
  if (parts.length <= 1) return parts.join("");
  return `${parts.slice(0, -1).join(", ")} and ${parts[parts.length - 1]}`;
}

/**
 * A reason is read aloud to the buyer and shown beside the Stage, so it never names a client: a
 * workspace may have added a facet value that spells one, and such a value is described instead.
 */
function mentionsClient(text: string, clientNames: readonly string[]): boolean {
  const lower = text.toLowerCase();
  return clientNames.some((name) => lower.includes(name));
}

/** One sentence a rep can repeat to the buyer: where the slot sits and why it is there. */
function reasonFor(candidate: Candidate, arc: RunOfShowArc, clientNames: readonly string[]): string {
  const parts = candidate.matched.map(({ term, value }) => {
    const clause = HARD_TERM_CLAUSES[term];
    const label = humanize(value);
    return mentionsClient(label, clientNames) ? clause.unnamed : clause.named(label);
  });
  if (candidate.objections.length > 0) {
    parts.push(`it answers concerns about ${listed(candidate.objections.map((objection) => OBJECTION_WORDS[objection]))}`);
  }
  if (candidate.audience) parts.push(`it works well for ${AUDIENCE_WORDS[candidate.audience]}`);
  if (candidate.budget) parts.push("it matches the budget you are working with");
  const { key, claim } = ARC_CLAIMS[arc];
  if (score(candidate, key) >= CLAIMABLE_SCORE) parts.push(claim);
  if (parts.length === 0) parts.push("it is among the strongest general work in the portfolio");
  return `${ARC_LEADS[arc]} because ${listed(parts)}.`;
}

function pickedHardTerms(context: BuyerContext): string {
  const picked = [
    context.sector !== null && "sector",
    context.serviceLine !== null && "service line",
    context.region !== null && "region",
  ].filter((term): term is string => term !== false);
  return listed(picked);
}

/**
 * Scores the catalogue against the meeting and proposes what fits its length, in presenting
 * order. The same catalogue and context always give the same plan.
 */
export function suggestRunOfShow(items: readonly ManifestItem[], context: BuyerContext, options: SuggestOptions = {}): RunOfShowSuggestion {
  const targetSeconds = context.meetingMinutes * 60;
  const notes: string[] = [];
  if (items.length === 0) {
    return { slots: [], notes: ["Nothing is published yet, so there is nothing to suggest."], totalSeconds: 0, targetSeconds };
  }
  const candidates = items
    .map((item) => candidateFor(item, context))
    .filter((candidate): candidate is Candidate => candidate !== null)
    .sort(byStrength);
  if (candidates.length === 0) {
    notes.push(`Nothing in the catalogue matches this ${pickedHardTerms(context)}; widen the meeting description to see general material.`);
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
  const clientNames = [...new Set(items.map(clientKey).filter((name): name is string => name !== null))];
  const slots: SuggestedSlot[] = arrange(chosen).map(({ candidate, arc }) => ({
    itemId: candidate.item.itemId,
    arc,
    reason: reasonFor(candidate, arc, clientNames),
  }));
  return { slots, notes, totalSeconds, targetSeconds };
}
