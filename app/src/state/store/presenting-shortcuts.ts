import { SHORTCUTS } from "../../lib/shortcuts.ts";
import type { ShortcutAction } from "../../platform/types.ts";
import type { StoreCore } from "./core.ts";
import { messageOf } from "./core.ts";

/**
 * Binds the three system-wide keys for the life of the store. Unregistering is global in the
 * shell, so only the main window's store owns them; the handlers read the latest state.
 */
export function bindPresentingShortcuts(core: StoreCore, handlers: Record<ShortcutAction, () => Promise<void>>): void {
  const { platform } = core;
  const bindings = SHORTCUTS.map(({ action, accelerator, description }) => ({ action, accelerator, description }));
  platform
    .registerShortcuts(bindings, (action) => void handlers[action]())
    .catch((error: unknown) => core.notice(`The presenting shortcuts are not available: ${messageOf(error, "the system refused them")}.`));
  core.onDispose(() => void platform.unregisterShortcuts().catch(() => undefined));
}
