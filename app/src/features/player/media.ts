// The wording for playback failures on the Stage. A client is watching while the rep reads these,
// so each one says what to do next rather than what went wrong inside the web view.

const REFUSAL_BY_ERROR_NAME: Readonly<Record<string, string>> = {
  NotAllowedError: "The browser will not start a video with sound until this window is clicked. Click the screen to play it.",
  NotSupportedError: "This machine cannot play this file. It may use a codec the browser does not have.",
  AbortError: "Playback was interrupted. Click the screen to start it again.",
};

const GENERIC_REFUSAL = "This video did not start. Click the screen to try again.";

/** The error name of a failure, or "Error" when it has none. */
export function refusalName(cause: unknown): string {
  const name = typeof cause === "object" && cause !== null && "name" in cause ? cause.name : undefined;
  return typeof name === "string" && name ? name : "Error";
}

/** The sentence for a refused start with this error name. */
export function refusalSentence(name: string): string {
  return REFUSAL_BY_ERROR_NAME[name] ?? GENERIC_REFUSAL;
}

/** The sentence for a refused `play()`, chosen by the failure's error name. */
export function playbackRefusal(cause: unknown): string {
  return refusalSentence(refusalName(cause));
}

const COCKPIT_REFUSAL_BY_ERROR_NAME: Readonly<Record<string, string>> = {
  NotAllowedError: "The Stage window will not start this video with sound by itself. Mute it and press Play, or click the Stage window once.",
  NotSupportedError: "This machine cannot play this file. It may use a codec the browser does not have.",
  AbortError: "Playback on the Stage was interrupted. Press Play to start it again.",
};

/** The same refusal, told to the rep at the cockpit, whose controls are the way to act on it. */
export function cockpitPlaybackRefusal(name: string): string {
  return COCKPIT_REFUSAL_BY_ERROR_NAME[name] ?? "The video on the Stage did not start. Press Play to try again.";
}

export function fullscreenRefusal(): string {
  return "This window will not go full screen here. Fill the window instead, or maximise it by hand.";
}

/** Why a linked file did not play, as far as the page can tell. */
export type RemoteFileFailure = "policy" | "network" | "format" | "unknown";

/** The kind of failure a media element's error code stands for. */
export function remoteFileFailure(code: number | undefined): RemoteFileFailure {
  if (code === 2) return "network";
  if (code === 3) return "format";
  return "unknown";
}

const REMOTE_FILE_REFUSALS: Readonly<Record<RemoteFileFailure, string>> = {
  policy: "This app does not load video from {host}, so the file was never requested. Bring it into the catalogue and it will play from here.",
  network: "The connection to {host} failed while fetching this file. Check this laptop's network, or bring it into the catalogue and it will play from here.",
  format: "This machine cannot play this file's format. Bring it into the catalogue and it will play from here.",
  unknown:
    "This file did not play. The host may be refusing to serve it, or this machine may not have its format. Bring it into the catalogue and it will play from here.",
};

/** Deliberately offers no address and no way out to a browser the client cannot see. */
export function remoteFileRefusal(failure: RemoteFileFailure = "unknown", host = "that site"): string {
  return REMOTE_FILE_REFUSALS[failure].replace("{host}", host);
}

/** Only what the page can see: a muted output device or a mute outside the page is not guessed at. */
export function isSilent(video: Pick<HTMLMediaElement, "muted" | "volume">): boolean {
  return video.muted || video.volume === 0;
}
