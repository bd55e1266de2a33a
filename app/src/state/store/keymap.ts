import { keyTakenBy, KEYMAP, type KeyAction, type KeyOverrides } from "@orvane/shared";
import { selectKeymap } from "../selectors/keymap.ts";
import { messageOf, type StoreCore } from "./core.ts";

export interface KeymapOperations {
  /** Gives an action one more key; answers why not when the key already does something else. */
  addKey(action: KeyAction, accelerator: string): Promise<string | null>;
  removeKey(action: KeyAction, accelerator: string): Promise<void>;
  /** Every action back on the keymap's own keys. */
  restoreKeys(): Promise<void>;
  /**
   * While the keys panel is open the system-wide keys are let go, so the key the rep presses to
   * assign reaches the panel instead of acting on the Stage.
   */
  setKeysPanelOpen(open: boolean): void;
  /** Opens the desktop's own dialog for the triggers it gave the system-wide keys. */
  changeDesktopTriggers(): Promise<void>;
}

const sameKeys = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((key, i) => key === b[i]);

/** The rep's keys, kept with the laptop's record so that a change survives a restart. */
export function keymapOperations(core: StoreCore, onPanel: (open: boolean) => void): KeymapOperations {
  function keysOf(action: KeyAction): readonly string[] {
    return selectKeymap(core.state).find((binding) => binding.action === action)?.keys ?? [];
  }

  async function change(action: KeyAction, keys: readonly string[]): Promise<void> {
    const { [action]: _previous, ...others } = core.state.keyOverrides;
    const own = KEYMAP.find((binding) => binding.action === action)?.keys ?? [];
    // An action back on its own keys keeps no override, so a later change of the defaults reaches it.
    const overrides: KeyOverrides = sameKeys(keys, own) ? others : { ...others, [action]: [...keys] };
    core.dispatch({ type: "keys-changed", overrides });
    await core.persist().catch(() => undefined);
  }

  return {
    async addKey(action, accelerator) {
      const taken = keyTakenBy(selectKeymap(core.state), action, accelerator);
      if (taken) return `That key already does “${taken.description}”. Remove it there first, or choose another key.`;
      const keys = keysOf(action);
      if (!keys.includes(accelerator)) await change(action, [...keys, accelerator]);
      return null;
    },
    removeKey: (action, accelerator) => change(action, keysOf(action).filter((key) => key !== accelerator)),
    async restoreKeys() {
      core.dispatch({ type: "keys-changed", overrides: {} });
      await core.persist().catch(() => undefined);
    },
    setKeysPanelOpen: onPanel,
    async changeDesktopTriggers() {
      try {
        await core.platform.configureShortcutTriggers();
      } catch (error) {
        const reason = messageOf(error, "could not open the desktop's key settings");
        core.notice(`${reason.charAt(0).toUpperCase()}${reason.slice(1)}.`);
      }
    },
  };
}
