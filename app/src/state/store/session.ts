import { ApiError } from "../../api/client.ts";
import type { DownloadCoordinator } from "./downloads.ts";
import type { CatalogueOperations } from "./catalogue.ts";
import type { StoreCore } from "./core.ts";
import { messageOf } from "./core.ts";
import type { SessionDevice, SessionUser } from "../state.ts";
import { reconcileStoredFiles } from "../stored-files.ts";
import { parseRecord } from "./persisted.ts";
import { forgetSession, readSession, sessionUser, writeSession, writeSessionUser } from "./secure.ts";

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

const isRefusal = (error: unknown, status: number): error is ApiError =>
  error instanceof ApiError && error.status === status;

function signInPlatform(core: StoreCore): "web" | "macos" | "windows" {
  if (core.platform.kind === "web") return "web";
  const agent = typeof navigator === "undefined" ? "" : navigator.userAgent;
  return /mac/i.test(agent) ? "macos" : "windows";
}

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
  async function boot(): Promise<void> {
    try {
      await core.platform.init();
      // The Stage window only draws what the main window broadcasts; a second booted library
      // would run a second sync, telemetry owner and record writer.
      if (core.platform.isStageWindow()) return;

      const restored = parseRecord(await core.platform.readLocalState());
      if (restored.telemetry) core.telemetry.restore(restored.telemetry);
      // The shell is the authority on what is on disk; when it cannot say, the record stands.
      const onDisk = await core.platform.listBlobs().catch(() => null);
      const { local, blobs } = onDisk ? reconcileStoredFiles(restored, onDisk) : restored;
      core.dispatch({ type: "local", local });
      core.dispatch({ type: "blobs", blobs });
      core.dispatch({ type: "plan-set", itemIds: restored.planned });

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
      // Ask who the account is now before anything else: an account reset while the laptop slept
      // must come up on the first-password screen, not on a library whose every request is refused.
      try {
        const refreshed = await core.api.refreshSession();
        user = sessionUser({ ...user, ...refreshed.user });
        await writeSessionUser(core.platform, user);
      } catch (error) {
        if (isRefusal(error, 403)) throw error;
        // Otherwise the catalogue request below meets the same failure and reports it.
      }

      await openSession(user, device);
    } catch (error) {
      if (isRefusal(error, 403)) {
        await core.api.signOut().catch(() => undefined);
        core.dispatch({ type: "signed-out", notice: error.message });
      } else {
        // The tokens stay: the next launch with a network tries again.
        core.dispatch({ type: "signed-out", error: messageOf(error, "Could not start") });
      }
    }
  }

  /**
   * Starts the account's session: the first-password screen for an account on an administrator's
   * password (it can read no catalogue), otherwise the library with its manifest applied.
   * Answers whether the library was opened.
   */
  async function openSession(user: SessionUser, device: SessionDevice): Promise<boolean> {
    core.newSession();
    if (user.mustChangePassword) {
      core.dispatch({ type: "pending-password", user, device, local: core.state.local, blobs: core.state.blobs });
      return false;
    }
    const manifest = await core.api.getManifest();
    core.dispatch({ type: "signed-in", user, device, manifest, local: core.state.local, blobs: core.state.blobs });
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
      if (await openSession(user, device)) void core.flushTelemetry();
      return "signed-in";
    } catch (error) {
      // One action carries both the reset and the message, so a wrong password always shows it.
      core.dispatch({ type: "signed-out", error: messageOf(error, "Sign-in failed") });
      return isRefusal(error, 401) ? "refused" : "failed";
    }
  }

  async function signOut(): Promise<void> {
    coordinator.cancelAll();
    core.newSession();
    await core.api.signOut();
    await forgetSession(core.platform);
    core.dispatch({ type: "signed-out" });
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

  return { boot, signIn, signOut, changePassword };
}
