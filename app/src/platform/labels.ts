import { keyCap } from "@orvane/shared";

/** "CommandOrControl" is the Command key on a Mac and Ctrl everywhere else; a label names only the one this machine has. */
export function isMac(userAgent: string): boolean {
  return /Mac OS X|Macintosh/.test(userAgent);
}

export function keyLabel(accelerator: string, mac = typeof navigator !== "undefined" && isMac(navigator.userAgent)): string {
  return keyCap(accelerator, mac);
}
