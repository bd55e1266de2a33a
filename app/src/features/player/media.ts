// The wording for playback failures on the Stage. A client is watching while the rep reads these,
// so each one says what to do next rather than what went wrong inside the web view.

const REFUSAL_BY_ERROR_NAME: Readonly<Record<string, string>> = {
  NotAllowedError: "The browser will not start a video with sound until this window is clicked. Click the screen to play it.",
  NotSupportedError: "This machine cannot play this file. It may use a codec the browser does not have.",
  AbortError: "Playback was interrupted. Click the screen to start it again.",
};

const GENERIC_REFUSAL = "This video did not start. Click the screen to try again.";

/** The sentence for a refused `play()`, chosen by the failure's error name. */
export function playbackRefusal(cause: unknown): string {
  const name = typeof cause === "object" && cause !== null && "name" in cause ? cause.name : undefined;
  return (typeof name === "string" && REFUSAL_BY_ERROR_NAME[name]) || GENERIC_REFUSAL;
}

export function fullscreenRefusal(): string {
  return "This window will not go full screen here. Fill the window instead, or maximise it by hand.";
}

/** Deliberately offers no address and no way out to a browser the client cannot see. */
export function remoteFileRefusal(): string {
  return "This file did not play. The host may be refusing to serve it, or this machine may not have its format. Bring it into the catalogue and it will play from here.";
}

/** Only what the page can see: a muted output device or a mute outside the page is not guessed at. */
export function isSilent(video: Pick<HTMLMediaElement, "muted" | "volume">): boolean {
  return video.muted || video.volume === 0;
}
