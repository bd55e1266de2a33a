import { bindingsIn, type KeyAction } from "@orvane/shared";
import type { StoreCore } from "./core.ts";
import { messageOf } from "./core.ts";

/**
 * Binds the keymap's system-wide keys for the life of the store. Unregistering is global in the
 * shell, so only the main window's store owns them; the handlers read the latest state.
 */
export function bindPresentingShortcuts(core: StoreCore, handlers: Partial<Record<KeyAction, () => Promise<void>>>): void {
  const { platform } = core;
  const bindings = bindingsIn("system").flatMap(({ action, keys }) => keys.map((accelerator) => ({ action, accelerator })));
  platform
    .registerShortcuts(bindings, (action) => void handlers[action]?.())
    .catch((error: unknown) => core.notice(`The presenting shortcuts are not available: ${messageOf(error, "the system refused them")}.`));
  core.onDispose(() => void platform.unregisterShortcuts().catch(() => undefined));
}
