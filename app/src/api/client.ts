import {
  applyManifestDelta,
  zCatalogManifest,
  zManifestAnswer,
  zDownloadGrant,
  zDownloadGrants,
  zLoginResult,
  zPasswordChanged,
  zPresentationEventResult,
  zRefreshResult,
  zRunOfShowSuggestion,
  type AnswerRule,
  type BuyerContext,
  type CatalogManifest,
  type DownloadGrant,
  type DownloadGrants,
  type LoginRequest,
  type LoginResult,
  type PresentationEvent,
  type RefreshResult,
  type RunOfShowSuggestion,
} from "@orvane/shared";

/** Where the address is unset, a library server running on this machine for development. */
const LOCAL_DEVELOPMENT_SERVER = "http://127.0.0.1:3000";

const NO_STORED_SESSION = "No stored session. Sign in again.";
const SESSION_EXPIRED = "Session expired. Sign in again.";
const DEFAULT_FALLBACK = "Request failed";

export type TokenName = "accessToken" | "refreshToken";

/** Where the two session tokens live between launches (the store keeps them in secure storage). */
export interface TokenStore {
  read(name: TokenName): Promise<string | null>;
  write(name: TokenName, value: string): Promise<void>;
  clear(): Promise<void>;
}

export interface ApiFieldError {
  /** Dotted path into the request body; empty when the server named no field. */
  path: string;
  message: string;
}

export class ApiError extends Error {
  override readonly name = "ApiError";
  readonly status: number;
  readonly details: readonly ApiFieldError[];

  constructor(status: number, message: string, details: readonly ApiFieldError[] = []) {
    // A screen that shows only the message should show the server's specific reasons,
    // not its general "Request body failed validation".
    super(details.length > 0 ? details.map((detail) => detail.message).join(". ") : message);
    this.status = status;
    this.details = details;
  }

  fieldError(path: string): string | null {
    return this.details.find((detail) => detail.path === path)?.message ?? null;
  }
}

export const SERVER_UNREACHABLE = "Cannot reach the library server. Check that this laptop is online, then try again.";

/**
 * No answer at all: the server is down, the address unreachable or the laptop offline. The
 * browser's own text for this ("Load failed", "Failed to fetch") tells a rep nothing to do.
 */
export class ServerUnreachableError extends Error {
  override readonly name = "ServerUnreachableError";

  constructor(cause: unknown) {
    super(SERVER_UNREACHABLE, { cause });
  }
}

/** Told after every request whether the server answered (any status) or could not be reached. */
export type ConnectionListener = (answered: boolean) => void;

/**
 * Told what the server made of the account on each authorised call: `accepted` for a success,
 * `refused` for a 403 (a closed account, or one an administrator sent back to the first-password
 * screen, among other refusals), `ended` when a refresh was refused with 401 and the session is over.
 */
export type AccountAnswer = { kind: "accepted" } | { kind: "refused" } | { kind: "ended"; error: ApiError };
export type AccountListener = (answer: AccountAnswer) => void;

/**
 * What became of a batch of presentation events: `recorded` when the server took the batch,
 * with the positions of the events it refused (never to be sent again); `malformed` when it
 * refused the batch whole, which no resend can change; `later` when it could not take it now.
 */
export type EventsOutcome =
  | { outcome: "recorded"; refused: readonly number[] }
  | { outcome: "malformed" }
  | { outcome: "later" };

export type SendMethod = "POST" | "PATCH" | "DELETE";

/** The library server's origin fixed at build time, without a trailing slash. */
export function defaultBaseUrl(): string {
  return withoutTrailingSlash(__LIBRARY_SERVER_URL__.trim() || LOCAL_DEVELOPMENT_SERVER);
}

function withoutTrailingSlash(address: string): string {
  return address.endsWith("/") ? address.slice(0, -1) : address;
}

/** Ids are opaque server strings; encoding keeps one from ever reaching another route. */
export function pathSegment(id: string): string {
  return encodeURIComponent(id);
}

export class ApiClient {
  readonly baseUrl: string;
  private readonly tokens: TokenStore;
  private cachedAccessToken: string | null = null;
  private refreshInFlight: Promise<RefreshResult> | null = null;
  private readonly connectionListeners = new Set<ConnectionListener>();
  private readonly accountListeners = new Set<AccountListener>();

  constructor(baseUrl: string, tokens: TokenStore) {
    this.baseUrl = withoutTrailingSlash(baseUrl);
    this.tokens = tokens;
  }

  onConnection(listener: ConnectionListener): () => void {
    this.connectionListeners.add(listener);
    return () => this.connectionListeners.delete(listener);
  }

  onAccount(listener: AccountListener): () => void {
    this.accountListeners.add(listener);
    return () => this.accountListeners.delete(listener);
  }

  async login(request: LoginRequest): Promise<LoginResult> {
    const response = await this.postUnauthenticated("/api/auth/login", request);
    const body = parseJson(await response.text());
    if (!response.ok) {
      throw refusal(response.status, body, `Sign-in failed (${response.status})`);
    }
    // A success whose body is no session (a captive portal's page) must not be stored as one.
    const parsed = zLoginResult.safeParse(body);
    if (!parsed.success) throw new ApiError(response.status, `Sign-in failed (${response.status})`);
    const result = parsed.data;
    await this.acceptLogin(result);
    return result;
  }

  async acceptLogin(result: LoginResult): Promise<void> {
    this.cachedAccessToken = result.accessToken;
    await this.tokens.write("accessToken", result.accessToken);
    await this.tokens.write("refreshToken", result.refreshToken);
  }

  async hasStoredRefreshToken(): Promise<boolean> {
    return Boolean(await this.tokens.read("refreshToken"));
  }

  async signOut(): Promise<void> {
    this.cachedAccessToken = null;
    await this.tokens.clear();
  }

  /** Concurrent callers share one refresh, so a burst of 401s spends the refresh token once. */
  refreshSession(): Promise<RefreshResult> {
    this.refreshInFlight ??= this.runRefresh().finally(() => {
      this.refreshInFlight = null;
    });
    return this.refreshInFlight;
  }

  async refresh(): Promise<string> {
    return (await this.refreshSession()).accessToken;
  }

  /**
   * The whole catalogue. Given the one the window holds, only what changed since is asked for and
   * the whole manifest made from it, so a change costs the same in a large library as in a small
   * one; a delta that does not follow on from it (a gap, another workspace) is no catalogue, and
   * the whole manifest is read instead.
   */
  async getManifest(held?: CatalogManifest | null): Promise<CatalogManifest> {
    if (!held) return this.manifestAnswer("/api/sync/manifest", zCatalogManifest);
    const query = new URLSearchParams({ since: String(held.revision), workspace: held.workspaceId });
    const answer = await this.manifestAnswer(`/api/sync/manifest?${query}`, zManifestAnswer);
    if (!("since" in answer)) return answer;
    return applyManifestDelta(held, answer) ?? (await this.manifestAnswer("/api/sync/manifest", zCatalogManifest));
  }

  private async manifestAnswer<T>(path: string, rule: AnswerRule<T>): Promise<T> {
    const sentence = "Could not fetch the portfolio catalog";
    const response = await this.authorizedFetch(path);
    // A closed account is told so in the server's words; "could not fetch" sends a rep hunting
    // for a network fault that is not there.
    if (!response.ok) throw refusal(response.status, parseJson(await response.text()), `${sentence} (${response.status})`);
    return this.readOwnAnswer(response, rule, sentence);
  }

  async getDownloadGrant(artifactId: string): Promise<DownloadGrant> {
    const response = await this.authorizedFetch(`/api/artifacts/${pathSegment(artifactId)}/download`);
    if (!response.ok) {
      throw refusal(response.status, parseJson(await response.text()), "Could not obtain a download link");
    }
    return this.readOwnAnswer(response, zDownloadGrant, "Could not obtain a download link");
  }

  /** The grants of several artifacts in one request, in the order asked; a refused one carries its sentence. */
  async getDownloadGrants(artifactIds: readonly string[]): Promise<DownloadGrants["grants"]> {
    const answer = await this.sendJson(
      "POST",
      "/api/artifacts/download-grants",
      { artifactIds },
      zDownloadGrants,
      "Could not obtain download links",
    );
    return answer.grants;
  }

  async changePassword(currentPassword: string, newPassword: string): Promise<number> {
    const answer = await this.sendJson(
      "POST",
      "/api/auth/password",
      { currentPassword, newPassword },
      zPasswordChanged,
      "Could not change your password",
    );
    return answer.otherDevicesSignedOut;
  }

  async suggestRunOfShow(context: BuyerContext): Promise<RunOfShowSuggestion> {
    const sentence = "Could not build a suggestion";
    const response = await this.authorizedFetch("/api/run-of-shows/suggest", { method: "POST", body: JSON.stringify({ context }) });
    // A refused meeting description carries what to change (a typed length out of range), which
    // tells the rep more than the fixed sentence does.
    if (!response.ok) throw new ApiError(response.status, sentence, detailsOf(parseJson(await response.text())));
    return this.readOwnAnswer(response, zRunOfShowSuggestion, sentence);
  }

  /** Telemetry must never interrupt a meeting: this never raises. */
  async recordEvents(events: readonly PresentationEvent[]): Promise<EventsOutcome> {
    if (events.length === 0) return { outcome: "recorded", refused: [] };
    const body = {
      events: events.map(({ itemId, versionId, runOfShowId, startedAt, endedAt, dwellMs, repRating }) => ({
        itemId,
        versionId,
        runOfShowId,
        startedAt,
        endedAt,
        dwellMs,
        repRating,
      })),
    };
    try {
      const response = await this.authorizedFetch("/api/events", { method: "POST", body: JSON.stringify(body) });
      if (response.ok) return { outcome: "recorded", refused: refusedPositions(parseJson(await response.text()), events.length) };
      // Refused whole only when the request is no list of events or too large: sent again it
      // would be refused again, for ever. Limits, faults and a lost session pass.
      if (response.status === 400 || response.status === 413) return { outcome: "malformed" };
      return { outcome: "later" };
    } catch {
      return { outcome: "later" };
    }
  }

  async getJson<T>(path: string, rule: AnswerRule<T>, fallback = DEFAULT_FALLBACK): Promise<T> {
    return readAnswer(await this.authorizedFetch(path), rule, fallback);
  }

  async sendJson<T>(method: SendMethod, path: string, body: unknown, rule: AnswerRule<T>, fallback = DEFAULT_FALLBACK): Promise<T> {
    const init: RequestInit = body === undefined ? { method } : { method, body: JSON.stringify(body) };
    return readAnswer(await this.authorizedFetch(path, init), rule, fallback);
  }

  private async authorizedFetch(path: string, init: RequestInit = {}, attempt: 1 | 2 = 1): Promise<Response> {
    const token = await this.accessToken();
    const headers = new Headers(init.headers);
    if (token) headers.set("authorization", `Bearer ${token}`);
    if (init.body != null && !headers.has("content-type")) headers.set("content-type", "application/json");
    const response = await this.send(path, { ...init, headers });
    // One retry only: a freshly minted token that is still refused means the device was
    // revoked, and retrying again would hide that from the rep.
    if (response.status === 401 && attempt === 1) {
      await this.refresh();
      return this.authorizedFetch(path, init, 2);
    }
    if (response.ok) this.tellAccount({ kind: "accepted" });
    else if (response.status === 403) this.tellAccount({ kind: "refused" });
    return response;
  }

  private async accessToken(): Promise<string | null> {
    this.cachedAccessToken ??= await this.tokens.read("accessToken");
    return this.cachedAccessToken;
  }

  private async runRefresh(): Promise<RefreshResult> {
    const refreshToken = await this.tokens.read("refreshToken");
    if (!refreshToken) throw new ApiError(401, NO_STORED_SESSION);
    const response = await this.postUnauthenticated("/api/auth/refresh", { refreshToken });
    if (!response.ok) {
      // A refusal means the sign-in was revoked or expired. A server or proxy fault (5xx) says
      // nothing about the session, and a closed account (403) keeps its unspent token for the
      // day an administrator opens it again, so the tokens survive both.
      const error = refusal(response.status, parseJson(await response.text()), SESSION_EXPIRED);
      if (response.status < 500 && response.status !== 403) {
        // A keyring that will not delete now still forgets the tokens once it opens (the shell
        // sees to that); the refusal is what the caller must hear.
        await this.signOut().catch(() => undefined);
        if (response.status === 401) this.tellAccount({ kind: "ended", error });
      }
      throw error;
    }
    const parsed = zRefreshResult.safeParse(parseJson(await response.text()));
    if (!parsed.success) throw new ApiError(response.status, SESSION_EXPIRED);
    const result = parsed.data;
    // The token just presented is spent: presenting it again would sign this device out.
    if (typeof result.refreshToken === "string" && result.refreshToken !== "") {
      await this.tokens.write("refreshToken", result.refreshToken);
    }
    this.cachedAccessToken = result.accessToken;
    await this.tokens.write("accessToken", result.accessToken);
    return result;
  }

  private postUnauthenticated(path: string, body: unknown): Promise<Response> {
    return this.send(path, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify(body),
    });
  }

  /** Every request goes through here, so whether the server answers is known after each one. */
  private async send(path: string, init: RequestInit): Promise<Response> {
    let response: Response;
    try {
      response = await fetch(this.baseUrl + path, init);
    } catch (error) {
      this.tellConnection(false);
      throw new ServerUnreachableError(error);
    }
    this.tellConnection(true);
    return response;
  }

  private tellConnection(answered: boolean): void {
    for (const listener of [...this.connectionListeners]) listener(answered);
  }

  private tellAccount(answer: AccountAnswer): void {
    for (const listener of [...this.accountListeners]) listener(answer);
  }

  /** The fixed-sentence calls: a refusal's body is not read, and a success must follow its rule. */
  private async readOwnAnswer<T>(response: Response, rule: AnswerRule<T>, sentence: string): Promise<T> {
    if (!response.ok) throw new ApiError(response.status, sentence);
    const body = parseJson(await response.text());
    // A captive portal answers 200 with a page of its own; that is no catalogue.
    if (body === undefined) throw new ApiError(response.status, sentence);
    return checkedAnswer(response.status, body, rule, sentence);
  }
}

async function readAnswer<T>(response: Response, rule: AnswerRule<T>, fallback: string): Promise<T> {
  const body = parseJson(await response.text());
  if (response.ok) return checkedAnswer(response.status, body, rule, fallback);
  throw refusal(response.status, body, fallbackSentence(response.status, fallback));
}

/**
 * A success the app cannot read is refused rather than trusted: half a record taken for a whole
 * one would surface later as a fault far from its cause. Only a different build of the console
 * answers in another form, so the sentence says which side to update.
 */
function checkedAnswer<T>(status: number, body: unknown, rule: AnswerRule<T>, sentence: string): T {
  const parsed = rule.safeParse(body);
  if (!parsed.success) {
    throw new ApiError(status, `${sentence}: the console answered in a form this app cannot read. Update this app, or ask for the console to be updated.`);
  }
  return parsed.data;
}

/**
 * The positions the server refused, in range and once each. The server took the batch whatever
 * its answer says, so an answer outside its rule refused none: dropping events on its word alone
 * would lose viewings that were never refused.
 */
function refusedPositions(body: unknown, count: number): number[] {
  const parsed = zPresentationEventResult.safeParse(body);
  if (!parsed.success) return [];
  return [...new Set(parsed.data.refused.map((entry) => entry.index).filter((index) => index < count))];
}

/** Unreadable or empty text is no body: a proxy's HTML page must become a sentence, not a parse error. */
function parseJson(text: string): unknown {
  if (text === "") return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

/** The server's own sentence wins over ours, and its per-field refusals always travel along. */
function refusal(status: number, body: unknown, sentence: string): ApiError {
  const serverSentence = isObject(body) && typeof body.error === "string" ? body.error : null;
  return new ApiError(status, serverSentence ?? sentence, detailsOf(body));
}

function fallbackSentence(status: number, fallback: string): string {
  // Every route of the server answers failures with an `error`, so a bare 404 means the
  // route does not exist on the deployed server: it is older than this app.
  if (status === 404) return `${fallback}: nothing is served at that address (404). The console may be older than this app.`;
  return `${fallback} (${status})`;
}

function detailsOf(body: unknown): ApiFieldError[] {
  if (!isObject(body) || !Array.isArray(body.details)) return [];
  return body.details.flatMap((entry: unknown) =>
    isObject(entry) && typeof entry.message === "string"
      ? [{ path: typeof entry.path === "string" ? entry.path : "", message: entry.message }]
      : [],
  );
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}
