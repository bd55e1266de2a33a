import type { StudioBoard, StudioItem, StudioUser } from "../api/studio.ts";

/** One list of the catalogue as the server gave it for one query. */
export interface StudioCatalogue {
  /** The query the answer was read for, so a view asking another never shows this one. */
  query: string;
  total: number;
  items: StudioItem[];
}

/** What the studio's sections show, each read from the server when its view asks. */
export interface StudioData {
  board: StudioBoard;
  catalogue: StudioCatalogue;
  team: StudioUser[];
}

export type StudioPart = keyof StudioData;

/**
 * An answer and where its reading stands. A new reading keeps the previous answer on screen,
 * and a failed one keeps it too beside the failure's sentence.
 */
export interface Loaded<T> {
  data: T | null;
  error: string | null;
  busy: boolean;
}

export type StudioState = { [P in StudioPart]: Loaded<StudioData[P]> };

export type StudioAction =
  | { type: "studio-requested"; part: StudioPart }
  | { [P in StudioPart]: { type: "studio-answered"; part: P; data: StudioData[P] } }[StudioPart]
  | { type: "studio-failed"; part: StudioPart; error: string };

// Busy before the first reading, so a view never mistakes "not asked yet" for "nothing there".
const unread = <T>(): Loaded<T> => ({ data: null, error: null, busy: true });

export function initialStudio(): StudioState {
  return { board: unread(), catalogue: unread(), team: unread() };
}

export function studioReducer(studio: StudioState, action: StudioAction): StudioState {
  const part = studio[action.part];
  switch (action.type) {
    case "studio-requested":
      return part.busy ? studio : { ...studio, [action.part]: { ...part, busy: true } };
    case "studio-answered":
      return { ...studio, [action.part]: { data: action.data, error: null, busy: false } };
    case "studio-failed":
      return { ...studio, [action.part]: { ...part, error: action.error, busy: false } };
  }
}
