import type { CatalogManifest } from "@orvane/shared";
import { ApiError, ServerUnreachableError } from "../../api/client.ts";
import type { DownloadCoordinator } from "./downloads.ts";
import type { CatalogueOperations } from "./catalogue.ts";
import type { StoreCore } from "./core.ts";
import { messageOf } from "./core.ts";
import type { SessionDevice, SessionUser } from "../state.ts";
import { mirrorKey } from "../state.ts";
import { emptyRecord, readRecord, unreadableRecordNotice } from "./persisted.ts";
import { afterNextFrame } from "./next-frame.ts";
import { forgetSession, readSession, sessionUser, writeSession, writeSessionUser } from "./secure.ts";
import { confirmStoredFiles } from "./stored-files-check.ts";

/** The version of the running build; the server records it on the device. */
export const APP_VERSION = __APP_VERSION__;

/**
 * How a sign-in ended: `refused` is a wrong address or password (which the server counts towards
 * locking the address), `failed` anything else (no network, a closed account, a server fault).
 */
export type SignInOutcome = "signed-in" | "refused" | "failed";

export interface SessionOperations {
  boot(): Promise<void>;
  signIn(email: string, password: string, sessionName: string): Promise<SignInOutcome>;
  signOut(): Promise<void>;
  changePassword(currentPassword: string, newPassword: string): Promise<number>;
}

/**
 * A decision about the session that must not end a presentation. `refusal` marks one the server
 * may take back (a closed account opened again) before it is carried out.
 */
interface Verdict {
  refusal: boolean;
  notice: string | null;
  act(): void;
}

const isRefusal = (error: unknown, status: number): error is ApiError =>
  error instanceof ApiError && error.status === status;

function signInPlatform(core: StoreCore): "web" | "macos" | "windows" {
  if (core.platform.kind === "web") return "web";
  const agent = typeof navigator === "undefined" ? "" : navigator.userAgent;
  return /mac/i.test(agent) ? "macos" : "windows";
}

/** Said on the sign-in screen when the credential store would not let go of the tokens. */
export const KEYRING_KEPT_TOKEN =
  "Signed out on this laptop; the keyring is locked, so it kept the sign-in token and will lose it once it opens.";

export function passwordChangedNotice(otherDevicesSignedOut: number): string {
  const n = otherDevicesSignedOut;
  if (n === 0) return "Password changed. This device stays signed in.";
  return `Password changed. ${n} other device${n === 1 ? " was" : "s were"} signed out; this one stays signed in.`;
}

export function sessionOperations(
  core: StoreCore,
  catalogue: CatalogueOperations,
  coordinator: DownloadCoordinator,
): SessionOperations {
  /** The account was opened from what the laptop kept, without the server's word on it yet. */
  let accountUnchecked = false;
  /** What the server decided about the account while something was on the Stage. */
  let owed: Verdict | null = null;
  let checking: Promise<void> | null = null;

  async function boot(): Promise<void> {
    /** Said once boot has settled: the sign-in or sign-out it ends in would clear it. */
    let unreadable: string | null = null;
    let settled = (): void => undefined;
    const bootSettled = new Promise<void>((resolve) => (settled = resolve));
    try {
      await core.platform.init();
      // The Stage window only draws what the main window broadcasts; a second booted library
      // would run a second sync, telemetry owner and record writer.
      if (core.platform.isStageWindow()) return;

      const reading = readRecord(await core.platform.readLocalState());
      if (!reading.ok) unreadable = unreadableRecordNotice(reading.reason);
      const restored = reading.ok ? reading.record : emptyRecord();
      core.restoreRecord(restored);
      // The library opens on the record's word; the shell's list of files, which at a large
      // library costs a good part of the record's read, is read once the first screen is drawn.
      core.dispatch({ type: "record-restored", local: restored.local, blobs: restored.blobs });
      core.filesConfirmed = bootSettled.then(afterNextFrame).then(() => confirmStoredFiles(core, { local: restored.local, blobs: restored.blobs }));

      if (!(await core.api.hasStoredRefreshToken())) {
        core.dispatch({ type: "signed-out" });
        return;
      }
      const stored = await readSession(core.platform);
      if (!stored) {
        core.dispatch({ type: "signed-out" });
        return;
      }
      let { user } = stored;
      const { device } = stored;
      core.takeAccount(user.id);
      // The laptop holds this account's catalogue: the library opens from it at once, and the
      // server's word on the account and on the catalogue follows behind.
      const own = core.keptManifestOf(user.id);
      if (own && !user.mustChangePassword) {
        openKept(user, device, own);
        void checkAccount();
        return;
      }
      // Ask who the account is now before anything else: an account reset while the laptop slept
      // must come up on the first-password screen, not on a library whose every request is refused.
      let unreachable = false;
      try {
        const refreshed = await core.api.refreshSession();
        user = sessionUser({ ...user, ...refreshed.user });
        await writeSessionUser(core.platform, user);
      } catch (error) {
        if (isRefusal(error, 403)) throw error;
        unreachable = error instanceof ServerUnreachableError;
        // Otherwise the catalogue request below meets the same failure and reports it.
      }

      // No network is a state the library is in, not a screen the rep is stuck on: what the
      // laptop holds presents, and the account is checked once the server answers.
      const kept = core.keptManifest;
      if (unreachable && kept && !user.mustChangePassword) openKept(user, device, kept);
      else await openSession(user, device);
    } catch (error) {
      core.leaveAccount();
      if (isRefusal(error, 403)) {
        await core.api.signOut().catch(() => undefined);
        core.dispatch({ type: "signed-out", notice: error.message });
      } else {
        // The tokens stay: the next launch with a network tries again.
        core.dispatch({ type: "signed-out", error: messageOf(error, "Could not start") });
      }
    } finally {
      settled();
      if (unreadable !== null && core.state.notice === null) core.notice(unreadable);
    }
  }

  function openKept(user: SessionUser, device: SessionDevice, manifest: CatalogManifest): void {
    core.newSession();
    owed = null;
    accountUnchecked = true;
    // This catalogue's pass is started here, once the library has been drawn: reading and
    // applying a large catalogue would otherwise land between the grid and its first frame.
    core.dispatch({ type: "mirrored", key: mirrorKey(user.id, device.id, manifest.contentHash) });
    // Not applied: applying records a contact with the server that did not happen.
    core.dispatch({ type: "signed-in", user, device, manifest });
    const epoch = core.epoch;
    void afterNextFrame().then(() => {
      // Gone to the first-password screen meanwhile: that account may read no catalogue.
      if (core.epoch !== epoch || core.state.status !== "ready" || core.state.manifest === null) return;
      // The end of the presentation reads the catalogue again, which brings the pass back.
      if (core.state.presenting.active) core.dispatch({ type: "mirrored", key: "" });
      else void catalogue.syncNow();
    });
  }

  /**
   * Asks the server who the account is now, once it answers after an offline start or when it
   * refused a call of the account's. Its verdict waits for Stop if something is on the Stage.
   */
  function checkAccount(): Promise<void> {
    checking ??= runAccountCheck().finally(() => {
      checking = null;
    });
    return checking;
  }

  async function runAccountCheck(): Promise<void> {
    const held = core.state.user;
    if (core.state.status !== "ready" || !held) return;
    const epoch = core.epoch;
    try {
      const refreshed = await core.api.refreshSession();
      if (core.epoch !== epoch) return;
      const user = sessionUser({ ...held, ...refreshed.user });
      await writeSessionUser(core.platform, user);
      accountUnchecked = false;
      accountAccepted();
      if (user.mustChangePassword && !held.mustChangePassword) {
        afterStop({ refusal: false, notice: null, act: () => enterPasswordScreen(user) });
      }
    } catch (error) {
      if (core.epoch !== epoch) return;
      // A refused refresh (401) is told through the account listener; no answer or a server
      // fault leaves the account to be checked the next time the server is heard from.
      if (isRefusal(error, 403)) endSession(error.message, true);
    }
  }

  function enterPasswordScreen(user: SessionUser): void {
    const { device } = core.state;
    if (device) core.dispatch({ type: "pending-password", user, device });
  }

  /** The server ended the session (or closed the account): signed out now, or at Stop. */
  function endSession(notice: string, refusal: boolean): void {
    if (core.state.status !== "ready") return;
    afterStop({ refusal, notice, act: () => void endLocally(notice) });
  }

  function afterStop(verdict: Verdict): void {
    if (!core.state.presenting.active) {
      verdict.act();
      return;
    }
    owed = verdict;
    // Said at once in the cockpit, so Stop does not come as a surprise.
    if (verdict.notice) core.error(verdict.notice);
  }

  /** The account answers again: a closed account that was opened meanwhile keeps its session. */
  function accountAccepted(): void {
    if (!owed?.refusal) return;
    if (core.state.error === owed.notice) core.error(null);
    owed = null;
  }

  core.watch((previous, next) => {
    if (owed && previous.presenting.active && !next.presenting.active) {
      const verdict = owed;
      owed = null;
      verdict.act();
    }
    if (accountUnchecked && previous.connection.reachable !== true && next.connection.reachable === true) {
      void checkAccount();
    }
  });

  core.onDispose(
    core.api.onAccount((answer) => {
      if (answer.kind === "ended") endSession(answer.error.message, false);
      else if (answer.kind === "refused") void checkAccount();
      else accountAccepted();
    }),
  );

  /**
   * Starts the account's session: the first-password screen for an account on an administrator's
   * password (it can read no catalogue), otherwise the library with its manifest applied.
   * Answers whether the library was opened.
   */
  async function openSession(user: SessionUser, device: SessionDevice): Promise<boolean> {
    core.newSession();
    owed = null;
    accountUnchecked = false;
    if (user.mustChangePassword) {
      core.dispatch({ type: "pending-password", user, device });
      return false;
    }
    const manifest = await core.fetchManifest();
    core.dispatch({ type: "signed-in", user, device, manifest });
    catalogue.announceRemovals(await catalogue.applyManifest(manifest, core.state.local));
    return true;
  }

  // The sign-in screen stays up with a busy button while this runs, so a refusal lands on the
  // form the rep just filled rather than on a fresh one.
  async function signIn(email: string, password: string, sessionName: string): Promise<SignInOutcome> {
    core.error(null);
    try {
      const result = await core.api.login({
        email,
        password,
        deviceName: sessionName,
        platform: signInPlatform(core),
        appVersion: APP_VERSION,
      });
      const user = sessionUser(result.user);
      const device = result.device;
      await writeSession(core.platform, user, device);
      core.takeAccount(user.id);
      if (await openSession(user, device)) void core.flushTelemetry();
      return "signed-in";
    } catch (error) {
      core.leaveAccount();
      // One action carries both the reset and the message, so a wrong password always shows it.
      core.dispatch({ type: "signed-out", error: messageOf(error, "Sign-in failed") });
      return isRefusal(error, 401) ? "refused" : "failed";
    }
  }

  /**
   * Signs out on the laptop whatever the credential store says: a locked keyring keeps the token
   * until it opens (the shell deletes it then and never hands it out meanwhile), and the rep is
   * told so instead of being kept signed in.
   */
  async function endLocally(notice: string | null): Promise<void> {
    owed = null;
    accountUnchecked = false;
    coordinator.cancelAll();
    core.newSession();
    const [tokens] = await Promise.allSettled([core.api.signOut(), forgetSession(core.platform)]);
    const kept = tokens.status === "rejected";
    core.leaveAccount();
    const said = [notice, kept ? KEYRING_KEPT_TOKEN : null].filter((part): part is string => part !== null);
    core.dispatch({ type: "signed-out", notice: said.length > 0 ? said.join(" ") : null });
  }

  async function changePassword(currentPassword: string, newPassword: string): Promise<number> {
    const otherDevicesSignedOut = await core.api.changePassword(currentPassword, newPassword);
    const { user } = core.state;
    if (user) {
      await writeSessionUser(core.platform, { ...user, mustChangePassword: false });
      core.dispatch({ type: "password-set" });
    }
    // The account may now read the catalogue it was refused a moment ago.
    void catalogue.refreshCatalogue();
    core.notice(passwordChangedNotice(otherDevicesSignedOut));
    return otherDevicesSignedOut;
  }

  return { boot, signIn, signOut: () => endLocally(null), changePassword };
}
