// The page global the shell defines before any page script runs. Its presence is how a page knows
// it is hosted by the shell rather than by a plain browser tab.

export interface OrvaneBridge {
  /** Calls a shell command; rejects with the command's error text. */
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Subscribes to an event sent to every window; returns the unsubscribe function. */
  listen(event: string, handler: (payload: unknown) => void): () => void;
  /** Sends an event to every window, this one included. */
  emit(event: string, payload?: unknown): void | Promise<void>;
  /** The address under which the shell serves a stored file. */
  assetUrl?(path: string): string;
}

declare global {
  interface Window {
    __ORVANE_BRIDGE__?: OrvaneBridge;
    /** Set to true by the shell in the Stage window only. */
    __ORVANE_STAGE__?: unknown;
  }
}

/** What the adapters read from the page they run in; a plain object in tests. */
export interface PageContext {
  __ORVANE_BRIDGE__?: OrvaneBridge;
  __ORVANE_STAGE__?: unknown;
  location: { href: string };
}

/** True for the injected flag, else for a `stage` query parameter (a development window opened by hand). */
export function pageIsStageWindow(page: PageContext): boolean {
  if (page.__ORVANE_STAGE__ === true) return true;
  try {
    return new URL(page.location.href).searchParams.has("stage");
  } catch {
    return false;
  }
}

/** The bridge rejects with the command's error text; callers get an `Error` carrying exactly that text. */
export function asError(reason: unknown): Error {
  if (reason instanceof Error) return reason;
  if (typeof reason === "string") return new Error(reason);
  return new Error(String(reason));
}
