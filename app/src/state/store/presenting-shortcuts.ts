import { bindingsIn, type KeyAction } from "@orvane/shared";
import type { ShortcutBinding } from "../../platform/types.ts";
import { selectKeymap } from "../selectors/keymap.ts";
import type { StoreCore } from "./core.ts";
import { messageOf } from "./core.ts";

export type ShortcutHandlers = Partial<Record<KeyAction, () => Promise<void>>>;

export interface PresentingShortcuts {
  /**
   * Quiets the keys while the keys panel is open, and lets them act again once it closes. Keys
   * we grab are let go, so the key the rep presses to assign reaches the panel; keys the desktop
   * lends stay bound, because the panel shows the triggers the desktop gave them and opens the
   * desktop's own way to change those, which needs the binding.
   */
  setPaused(paused: boolean): void;
}

const spelled = (bindings: readonly ShortcutBinding[]) => bindings.map(({ action, accelerator }) => `${action}=${accelerator}`).join(" ");

/**
 * Takes the rep's system-wide keys from Present to Stop and gives them back otherwise, so other
 * programs keep their keys between meetings. Unregistering is global in the shell, so only the
 * main window's store owns them; the handlers read the latest state.
 */
export function bindPresentingShortcuts(core: StoreCore, handlers: ShortcutHandlers): PresentingShortcuts {
  const { platform } = core;
  let paused = false;
  // What the shell was last asked to hold, as text; null when it holds nothing of ours.
  let held: string | null = null;

  const desktopLendsKeys = () => {
    const reach = core.state.stageLink.keyReach;
    return reach !== null && reach.triggerSettings !== null && reach.keys.some((key) => key.systemWide);
  };

  function wanted(): ShortcutBinding[] | null {
    if (!core.state.presenting.active || (paused && !desktopLendsKeys())) return null;
    return bindingsIn("system", selectKeymap(core.state)).flatMap(({ action, keys, description }) =>
      keys.map((accelerator) => ({ action, accelerator, description })),
    );
  }

  function follow(): void {
    const bindings = wanted();
    const text = bindings === null ? null : spelled(bindings);
    if (text === held) return;
    held = text;
    if (bindings === null) {
      platform.unregisterShortcuts().catch(() => undefined);
      return;
    }
    platform
      .registerShortcuts(bindings, (action) => {
        if (!paused) void handlers[action]?.();
      })
      .catch((error: unknown) =>
        core.notice(`Some presenting keys work only while this window has the focus: ${messageOf(error, "the system refused them")}.`),
      );
  }

  const stop = core.subscribe(follow);
  core.onDispose(() => {
    stop();
    void platform.unregisterShortcuts().catch(() => undefined);
  });
  return {
    setPaused(next) {
      paused = next;
      follow();
      // The rep may have changed a trigger in the desktop's settings since the keys were bound.
      if (paused && held !== null) platform.refreshShortcutReach().catch(() => undefined);
    },
  };
}
