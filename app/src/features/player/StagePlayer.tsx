import { useEffect, useMemo, useRef, useState, type RefObject } from "react";
import { classifyLink, type PlayableLink } from "../../lib/deck/links.ts";
import { FramedPlayer } from "./FramedPlayer.tsx";
import { fullscreenRefusal, remoteFileFailure, remoteFileRefusal, type RemoteFileFailure } from "./media.ts";

export interface StagePlayerProps {
  url: string;
  onClose: () => void;
}

/** How long a fullscreen request may stay unanswered before it counts as refused. */
export const FULLSCREEN_SETTLE_MS = 700;

/**
 * A deck link played over the whole Stage, in the window the client is watching. It never shows
 * the link's address and offers no way to open it elsewhere: a browser tab would be invisible to
 * the meeting.
 */
export function StagePlayer({ url, onClose }: StagePlayerProps) {
  const target = useMemo(() => classifyLink(url), [url]);
  const playerRef = useRef<HTMLDivElement>(null);
  const [fullscreen, setFullscreen] = useState(false);
  const [unavailable, setUnavailable] = useState(false);
  const [filling, setFilling] = useState(false);
  // Kept per address, so a new link starts without its predecessor's failure.
  const [failed, setFailed] = useState<{ url: string; failure: RemoteFileFailure } | null>(null);
  // The content policy refuses before anything is requested and says so only in this event,
  // which may come before or after the element's own error.
  const [blockedUrl, setBlockedUrl] = useState<string | null>(null);
  useEffect(() => {
    if (target.kind !== "file") return;
    const source = target.src;
    const onViolation = (event: SecurityPolicyViolationEvent) => {
      if (event.blockedURI && (source === event.blockedURI || source.startsWith(`${event.blockedURI}/`) || originOf(source) === event.blockedURI)) {
        setBlockedUrl(url);
      }
    };
    document.addEventListener("securitypolicyviolation", onViolation);
    return () => document.removeEventListener("securitypolicyviolation", onViolation);
  }, [target, url]);
  const request = useFullscreenRequest(playerRef, (works) => {
    setFullscreen(works);
    setUnavailable(!works);
  });

  useEffect(() => {
    const player = playerRef.current;
    const follow = () => setFullscreen(Boolean(document.fullscreenElement));
    document.addEventListener("fullscreenchange", follow);
    return () => {
      document.removeEventListener("fullscreenchange", follow);
      // An empty fullscreen surface must not outlive the player; a window that was fullscreen
      // before the player opened stays so.
      const shown = document.fullscreenElement;
      if (shown && player?.contains(shown)) document.exitFullscreen().catch(() => {});
    };
  }, []);

  const closeRef = useRef(onClose);
  useEffect(() => {
    closeRef.current = onClose;
  }, [onClose]);
  const fillingRef = useRef(filling);
  useEffect(() => {
    fillingRef.current = filling;
  }, [filling]);

  useEffect(() => {
    // Escape undoes the fallback first, fullscreen second (the web view's own), the player last.
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || document.fullscreenElement) return;
      if (fillingRef.current) setFilling(false);
      else closeRef.current();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);

  const onFullscreenButton = () => {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (unavailable) {
      // Once refused, stop asking and do the thing that works.
      setFilling((current) => !current);
    } else {
      request();
    }
  };

  const failure: RemoteFileFailure | null = blockedUrl === url ? "policy" : failed?.url === url ? failed.failure : null;
  const className = `stage-player${filling ? " stage-player--filling" : ""}`;
  return (
    <div ref={playerRef} className={className}>
      <div className="stage-player__frame">
        <button type="button" className="stage-player__close" title="Back to the deck" aria-label="Back to the deck" onClick={onClose}>
          ✕
        </button>
        <LinkContent target={target} failure={failure} onFileError={(code) => setFailed({ url, failure: remoteFileFailure(code) })} />
      </div>
      {!filling && (
        <div className="stage-player__bar">
          <span className="stage-player__label">{target.label}</span>
          <span className="stage-player__gap" />
          {document.fullscreenEnabled && (
            <button type="button" className="stage-player__button" onClick={onFullscreenButton}>
              {fullscreen ? "Exit full screen" : unavailable ? "Fill the window" : "Full screen"}
            </button>
          )}
          <button type="button" className="stage-player__button" onClick={onClose}>
            Back to deck
          </button>
        </div>
      )}
      {unavailable && !filling && (
        <p className="stage-player__note" role="status">
          {fullscreenRefusal()}
        </p>
      )}
    </div>
  );
}

/**
 * Asks for fullscreen on the player and settles once with whether it worked. A request the web
 * view accepts but never honours (an unfocused window) would otherwise leave the button promising
 * something that does not happen, so silence past the settle time counts as a refusal.
 */
function useFullscreenRequest(
  elementRef: RefObject<HTMLElement | null>,
  onSettled: (works: boolean) => void,
): () => void {
  const settledRef = useRef(onSettled);
  useEffect(() => {
    settledRef.current = onSettled;
  }, [onSettled]);
  const timerRef = useRef<ReturnType<typeof setTimeout> | null>(null);
  // Only the latest request may settle; an earlier one's late answer is about a moment now gone.
  const generationRef = useRef(0);
  useEffect(
    () => () => {
      if (timerRef.current !== null) clearTimeout(timerRef.current);
    },
    [],
  );

  return () => {
    const element = elementRef.current;
    if (!element) return;
    const generation = ++generationRef.current;
    const settle = (works: boolean) => {
      if (generation !== generationRef.current) return;
      generationRef.current += 1;
      if (timerRef.current !== null) clearTimeout(timerRef.current);
      timerRef.current = null;
      settledRef.current(works);
    };
    if (timerRef.current !== null) clearTimeout(timerRef.current);
    timerRef.current = setTimeout(() => settle(document.fullscreenElement === element), FULLSCREEN_SETTLE_MS);
    try {
      // The whole player goes fullscreen, so the label and the way back go with the picture.
      element.requestFullscreen().then(
        () => settle(true),
        () => settle(false),
      );
    } catch {
      settle(false);
    }
  };
}

interface LinkContentProps {
  target: PlayableLink;
  failure: RemoteFileFailure | null;
  /** With the media element's error code. */
  onFileError: (code: number | undefined) => void;
}

function originOf(address: string): string | null {
  try {
    return new URL(address).origin;
  } catch {
    return null;
  }
}

function LinkContent({ target, failure, onFileError }: LinkContentProps) {
  switch (target.kind) {
    case "embed":
      return <FramedPlayer className="stage-player__embed" src={target.src} label={target.label} />;
    case "file":
      if (failure) return <LinkPanel label={target.label} text={remoteFileRefusal(failure, target.label)} />;
      // A linked clip brings its own player, so the web view's controls are the controls.
      return (
        <video
          className="stage-player__video"
          src={target.src}
          controls
          autoPlay
          playsInline
          onError={(event) => onFileError(event.currentTarget.error?.code)}
        />
      );
    case "page":
      // The Stage opens no player for one; the cockpit says why.
      return null;
    case "external":
      return <LinkPanel label={target.label} text="This link is not a web address, so there is nothing to show on the Stage." />;
  }
}

function LinkPanel({ label, text }: { label: string; text: string }) {
  return (
    <div className="stage-player__panel">
      <span className="stage-player__badge">{label}</span>
      <p>{text}</p>
    </div>
  );
}
