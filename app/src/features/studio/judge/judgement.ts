import type { ItemSignals, ItemTags } from "@orvane/shared";

export type ScoreKey = "crowdPleaser" | "dealCloser";
export type Scores = Record<ScoreKey, number | null>;

export const SCORES: readonly { key: ScoreKey; label: string }[] = [
  { key: "crowdPleaser", label: "Crowd pleaser" },
  { key: "dealCloser", label: "Deal closer" },
];

export function scoresOf(signals: Partial<ItemSignals> | undefined): Scores {
  return { crowdPleaser: signals?.crowdPleaser ?? null, dealCloser: signals?.dealCloser ?? null };
}

/** Pressing the chosen score again returns it to unjudged, so a mistake is undone in the same place. */
export function chooseScore(scores: Scores, key: ScoreKey, value: number): Scores {
  return { ...scores, [key]: scores[key] === value ? null : value };
}

/** The tags as loaded with only the two scores changed: every other signal and facet goes back untouched. */
export function judgedTags(loaded: ItemTags, scores: Scores): ItemTags {
  return { ...loaded, signals: { ...loaded.signals, ...scores } };
}
