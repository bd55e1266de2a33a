/** What the PDF renderer reports for one annotation; a damaged file may leave out any field. */
export interface LinkAnnotation {
  subtype?: string | null;
  url?: string | null;
  rect?: readonly number[] | null;
}

/** The parts of a page viewport the link arithmetic needs. */
export interface LinkViewport {
  width: number;
  height: number;
  /** PDF space has its origin at the bottom left, the screen at the top left. */
  convertToViewportRectangle(rect: number[]): number[];
}

/** One clickable area, as fractions (0 to 1) of the page, so it needs no recalculation on resize. */
export interface DeckLink {
  url: string;
  left: number;
  top: number;
  width: number;
  height: number;
}

export type PlayableLink =
  | { kind: "embed"; src: string; label: string }
  | { kind: "file"; src: string; label: string }
  /** A web page with no player of ours: a page we do not know could draw anything on the Stage. */
  | { kind: "page"; url: string; label: string }
  | { kind: "external"; url: string; label: string };

/** Narrower or shorter than this, in viewport units at scale 1, nobody could aim at it. */
export const MIN_SIDE_PX = 1;

export const FILE_PATTERN = /\.(?:mp4|m4v|webm|ogv|ogg|mov)$/i;

const YOUTUBE_HOST = "youtube.com";
const YOUTUBE_SHORT_HOST = "youtu.be";
const YOUTUBE_NOCOOKIE_HOST = "youtube-nocookie.com";
const YOUTUBE_PLAYER_ORIGIN = "https://www.youtube.com";
const VIMEO_HOST = "vimeo.com";
const VIMEO_PLAYER_ORIGIN = "https://player.vimeo.com";
const DRIVE_HOST = "drive.google.com";
const DRIVE_ORIGIN = "https://drive.google.com";
const X_HOSTS = ["x.com", "twitter.com"];

/** Every origin a deck link can be framed from; the shell's content policy names these and no others. */
export const EMBEDDED_PLAYER_ORIGINS = [YOUTUBE_PLAYER_ORIGIN, VIMEO_PLAYER_ORIGIN, DRIVE_ORIGIN] as const;

/** Why a web page a deck links to is not opened on the Stage, for the rep. */
export const UNFRAMED_PAGE = "This app plays only YouTube, Vimeo and Google Drive videos from a deck, so that page was not opened.";

const YOUTUBE_PATH_PREFIXES = ["/embed/", "/shorts/", "/live/", "/v/"];

const clampFraction = (value: number): number => Math.min(Math.max(value, 0), 1);

function isRectangle(rect: unknown): rect is number[] {
  return Array.isArray(rect) && rect.length === 4 && rect.every((value) => typeof value === "number");
}

export function linkTargets(annotations: readonly LinkAnnotation[], viewport: LinkViewport): DeckLink[] {
  const links: DeckLink[] = [];
  for (const annotation of annotations) {
    if (annotation.subtype != null && annotation.subtype !== "Link") continue;
    const { url, rect } = annotation;
    if (typeof url !== "string" || url === "" || !isRectangle(rect)) continue;
    let corners: number[];
    try {
      corners = viewport.convertToViewportRectangle([...rect]);
    } catch {
      // A malformed rectangle costs this one link, never the page.
      continue;
    }
    if (corners.length < 4 || !corners.slice(0, 4).every(Number.isFinite)) continue;
    const [x1, y1, x2, y2] = corners as [number, number, number, number];
    const width = Math.abs(x2 - x1);
    const height = Math.abs(y2 - y1);
    if (width < MIN_SIDE_PX || height < MIN_SIDE_PX || !(viewport.width > 0) || !(viewport.height > 0)) continue;
    links.push({
      url,
      left: clampFraction(Math.min(x1, x2) / viewport.width),
      top: clampFraction(Math.min(y1, y2) / viewport.height),
      width: clampFraction(width / viewport.width),
      height: clampFraction(height / viewport.height),
    });
  }
  return links;
}

/** YouTube's three start-time shapes: "90", "1m30s" and "1h2m3s". */
const START_PATTERN = /^(?:(\d+)h)?(?:(\d+)m)?(\d+)s?$/;

export function startSeconds(value: string | null | undefined): number | null {
  if (value == null || value === "") return null;
  const match = START_PATTERN.exec(value.trim());
  if (!match) return null;
  const [, hours = "0", minutes = "0", seconds = "0"] = match;
  const total = Number(hours) * 3600 + Number(minutes) * 60 + Number(seconds);
  return total > 0 ? total : null;
}

function isHostOrSubdomain(host: string, domain: string): boolean {
  return host === domain || host.endsWith(`.${domain}`);
}

function hostLabel(url: URL): string {
  const host = url.hostname.replace(/^www\./, "");
  if (host === "") return "Link";
  if (X_HOSTS.some((domain) => isHostOrSubdomain(host, domain))) return "X";
  return host;
}

function firstSegment(path: string): string {
  return path.split("/")[1] ?? "";
}

function youtubeId(url: URL): string | null {
  const host = url.hostname.replace(/^(?:www|m|music)\./, "");
  if (host === YOUTUBE_SHORT_HOST) return firstSegment(url.pathname) || null;
  if (host !== YOUTUBE_HOST && host !== YOUTUBE_NOCOOKIE_HOST) return null;
  if (url.pathname === "/watch") return url.searchParams.get("v") || null;
  const prefix = YOUTUBE_PATH_PREFIXES.find((candidate) => url.pathname.startsWith(candidate));
  if (!prefix) return null;
  return firstSegment(url.pathname.slice(prefix.length - 1)) || null;
}

function youtubeEmbed(url: URL, id: string): PlayableLink {
  // Hide YouTube's own interface and related videos from the client's view.
  let query = "autoplay=1&rel=0&modestbranding=1";
  const start = startSeconds(url.searchParams.get("t") ?? url.searchParams.get("start"));
  if (start !== null) query += `&start=${start}`;
  // The id comes from the deck's own text: encoded, it can only ever name a video.
  return { kind: "embed", src: `${YOUTUBE_PLAYER_ORIGIN}/embed/${encodeURIComponent(id)}?${query}`, label: "YouTube" };
}

function vimeoId(url: URL): string | null {
  if (!isHostOrSubdomain(url.hostname, VIMEO_HOST)) return null;
  return /\d+/.exec(url.pathname)?.[0] ?? null;
}

function driveFileId(url: URL): string | null {
  if (!url.hostname.endsWith(DRIVE_HOST)) return null;
  const match = /^\/file\/d\/([^/]+)/.exec(url.pathname);
  return match?.[1] ?? null;
}

/** How the Stage plays a link found in a deck, and the short name it is shown by. */
export function classifyLink(raw: string): PlayableLink {
  let url: URL;
  try {
    url = new URL(raw.trim());
  } catch {
    return { kind: "external", url: raw, label: "Link" };
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") {
    return { kind: "external", url: raw, label: hostLabel(url) };
  }
  const youtube = youtubeId(url);
  if (youtube) return youtubeEmbed(url, youtube);
  const vimeo = vimeoId(url);
  if (vimeo) return { kind: "embed", src: `${VIMEO_PLAYER_ORIGIN}/video/${vimeo}?autoplay=1`, label: "Vimeo" };
  const drive = driveFileId(url);
  if (drive) return { kind: "embed", src: `${DRIVE_ORIGIN}/file/d/${drive}/preview`, label: "Google Drive" };
  if (FILE_PATTERN.test(url.pathname)) return { kind: "file", src: url.href, label: hostLabel(url) };
  // Only the players above are framed; any other page is named and never loaded.
  return { kind: "page", url: raw, label: hostLabel(url) };
}
