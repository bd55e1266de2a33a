import { acceleratorOf, type KeyAction, type KeyBinding, type KeyReach, type TriggerSettings } from "@orvane/shared";
import { useEffect, useState } from "react";

/** The keys the desktop lends from other programs, with the triggers it gave them. */
export interface DesktopTriggers {
  keys: readonly KeyReach[];
  settings: TriggerSettings;
}

export interface KeysPanelProps {
  /** The actions the rep may change, with their keys as they stand. */
  bindings: readonly KeyBinding[];
  keyLabel: (accelerator: string) => string;
  /** Answers why the key was refused, or null once it is added. */
  onAdd: (action: KeyAction, accelerator: string) => Promise<string | null>;
  onRemove: (action: KeyAction, accelerator: string) => void;
  onRestore: () => void;
  onClose: () => void;
  /** Null where the keys are ours alone: grabbed, or heard in this window only. */
  desktop: DesktopTriggers | null;
  onChangeDesktopTriggers: () => void;
}

const MODIFIER_KEYS = new Set(["Shift", "Control", "Alt", "Meta", "AltGraph", "CapsLock"]);

export const UNUSABLE_KEY = "That key cannot be used. Choose a letter, a digit, a function key or a key such as Page Down, Space or “.”.";

/**
 * The rep's keys, changed or turned off on this laptop: a single-character key that fires by
 * accident (a "B" typed into the meeting's chat) can be taken away. Drawn in the cockpit only.
 */
export function KeysPanel({ bindings, keyLabel, onAdd, onRemove, onRestore, onClose, desktop, onChangeDesktopTriggers }: KeysPanelProps) {
  const [recording, setRecording] = useState<KeyAction | null>(null);
  const [refusal, setRefusal] = useState<string | null>(null);

  useEffect(() => {
    if (recording === null) return;
    // Caught before anything else hears it, so the key only names itself and does nothing.
    function take(event: KeyboardEvent) {
      if (MODIFIER_KEYS.has(event.key)) return;
      event.preventDefault();
      event.stopPropagation();
      const action = recording!;
      setRecording(null);
      if (event.key === "Escape" && !event.ctrlKey && !event.metaKey && !event.altKey && !event.shiftKey) return;
      const accelerator = acceleratorOf(event);
      if (accelerator === null) {
        setRefusal(UNUSABLE_KEY);
        return;
      }
      void onAdd(action, accelerator).then(setRefusal);
    }
    window.addEventListener("keydown", take, { capture: true });
    return () => window.removeEventListener("keydown", take, { capture: true });
  }, [recording, onAdd]);

  return (
    // The cockpit's own keys stay quiet while the rep works in here; Escape closes, as in any dialog.
    <section
      className="keys-panel"
      role="dialog"
      aria-label="Keys"
      onKeyDown={(event) => {
        event.stopPropagation();
        if (event.key === "Escape") onClose();
      }}
    >
      <header className="keys-panel__head">
        <strong>Keys</strong>
        <span className="faint">Kept on this laptop</span>
        <button type="button" className="btn btn--ghost" onClick={onClose} autoFocus>
          Done
        </button>
      </header>
      <ul className="keys-panel__list">
        {bindings.map((binding) => (
          <li key={binding.action} className="keys-panel__row">
            <span className="keys-panel__what">{binding.description}</span>
            <DesktopTriggerLine desktop={desktop} action={binding.action} />
            <span className="keys-panel__keys">
              {binding.keys.length === 0 && <span className="faint">Off</span>}
              {binding.keys.map((accelerator) => (
                <span key={accelerator} className="keys-panel__key">
                  <kbd className="keycap">{keyLabel(accelerator)}</kbd>
                  <button
                    type="button"
                    className="keys-panel__remove"
                    aria-label={`Remove ${keyLabel(accelerator)} from “${binding.description}”`}
                    onClick={() => onRemove(binding.action, accelerator)}
                  >
                    ×
                  </button>
                </span>
              ))}
              <button
                type="button"
                className="btn btn--ghost keys-panel__add"
                aria-label={`Add a key to “${binding.description}”`}
                onClick={() => {
                  setRefusal(null);
                  setRecording(binding.action);
                }}
              >
                {recording === binding.action ? "Press a key…" : "Add key"}
              </button>
            </span>
          </li>
        ))}
      </ul>
      {desktop?.settings === "dialog" && (
        <p className="keys-panel__desktop">
          The desktop chooses the keys that work from other programs.{" "}
          <button type="button" className="btn btn--ghost keys-panel__add" onClick={onChangeDesktopTriggers}>
            Change them on the desktop
          </button>
        </p>
      )}
      {desktop?.settings === "settings" && (
        <p className="keys-panel__desktop">The desktop's own settings hold the keys that work from other programs.</p>
      )}
      {refusal && (
        <p className="keys-panel__refusal" role="alert">
          {refusal}
        </p>
      )}
      <button type="button" className="btn btn--ghost" onClick={onRestore}>
        Restore the usual keys
      </button>
    </section>
  );
}

/** The triggers the desktop actually gave this action's keys, which may not be the ones we asked for. */
function DesktopTriggerLine({ desktop, action }: { desktop: DesktopTriggers | null; action: KeyAction }) {
  const triggers = (desktop?.keys ?? []).filter((key) => key.action === action && key.systemWide && key.trigger !== null);
  if (triggers.length === 0) return null;
  return (
    <span className="keys-panel__desktop">
      From other programs:{" "}
      {triggers.map(({ accelerator, trigger }) => (
        <kbd key={accelerator} className="keycap">
          {trigger}
        </kbd>
      ))}
    </span>
  );
}
