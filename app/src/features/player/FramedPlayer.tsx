const FRAME_PERMISSIONS = "autoplay; fullscreen; encrypted-media; picture-in-picture";
/**
 * A player runs its own scripts and keeps its own storage at its own origin, and nothing more:
 * no pop-ups, no forms, no moving this window elsewhere.
 */
const FRAME_SANDBOX = "allow-scripts allow-same-origin";

/** A video site's own player, held to the one sandbox wherever a link opens it. */
export function FramedPlayer({ className, src, label }: { className: string; src: string; label: string }) {
  return (
    <iframe
      className={className}
      src={src}
      title={`${label} player`}
      allow={FRAME_PERMISSIONS}
      sandbox={FRAME_SANDBOX}
      allowFullScreen
      referrerPolicy="strict-origin-when-cross-origin"
    />
  );
}
