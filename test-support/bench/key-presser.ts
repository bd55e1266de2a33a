import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import type { DesktopSession } from "../desktop-session.ts";

const keyPressBinary = fileURLToPath(new URL("../../build/shell/bench/key-press", import.meta.url));

export interface KeyPresser {
  /** Presses a chord such as "ctrl+Right"; answers the wall-clock time its key went down. */
  press(chord: string): Promise<number>;
  stop(): void;
}

/** One long-lived X connection that presses keys, so a timing starts when the key goes down. */
export function startKeyPresser(session: DesktopSession): KeyPresser {
  const child = spawn(keyPressBinary, [], { env: session.env, stdio: ["pipe", "pipe", "inherit"] });
  const waiting: { resolve: (at: number) => void; reject: (error: Error) => void }[] = [];
  createInterface({ input: child.stdout }).on("line", (line) => {
    const next = waiting.shift();
    const at = Number(line);
    if (Number.isFinite(at)) next?.resolve(at);
    else next?.reject(new Error(`key-press: ${line}`));
  });
  child.on("exit", () => {
    for (const next of waiting.splice(0)) next.reject(new Error("key-press ended before pressing the key"));
  });
  return {
    press(chord) {
      return new Promise((resolve, reject) => {
        waiting.push({ resolve, reject });
        child.stdin.write(`${chord}\n`);
      });
    },
    stop() {
      child.stdin.end();
    },
  };
}
