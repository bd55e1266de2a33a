import { spawn } from "node:child_process";
import { createServer } from "node:net";
import { fileURLToPath } from "node:url";
import { Builder, type WebDriver } from "selenium-webdriver";
import { stopProcess, waitFor, type DesktopSession } from "./desktop-session.ts";

/** Where `make build` leaves the shell. */
export const shellBinary = fileURLToPath(new URL("../build/shell/orvane-presenter", import.meta.url));

export interface ShellDriver {
  readonly driver: WebDriver;
  /** Ends the WebDriver session (which closes the shell) and stops the driver. */
  stop(): Promise<void>;
}

/** A port nothing on 127.0.0.1 listens on at the moment of asking. */
export function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      const port = typeof address === "object" && address ? address.port : 0;
      server.close(() => resolve(port));
    });
  });
}

/**
 * Starts the real shell in the session's desktop under WebKitWebDriver and
 * opens a WebDriver session on its main window.
 */
export async function startShellDriver(session: DesktopSession, binary = shellBinary): Promise<ShellDriver> {
  const port = await freePort();
  const service = spawn("WebKitWebDriver", [`--port=${port}`], { env: session.env, stdio: "ignore" });
  const serverUrl = `http://127.0.0.1:${port}`;
  try {
    await waitFor("WebKitWebDriver", async () => {
      try {
        const response = await fetch(`${serverUrl}/status`);
        return response.ok ? true : undefined;
      } catch {
        return undefined;
      }
    });
    const driver = await new Builder()
      .usingServer(serverUrl)
      .withCapabilities({
        browserName: "orvane-presenter",
        "webkitgtk:browserOptions": { binary, args: ["--automation"] },
      })
      .build();
    return {
      driver,
      stop: async () => {
        try {
          await driver.quit();
        } finally {
          await stopProcess(service);
        }
      },
    };
  } catch (error) {
    await stopProcess(service);
    throw error;
  }
}
