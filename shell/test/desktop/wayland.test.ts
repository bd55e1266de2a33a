import { afterEach, describe, expect, it } from "vitest";
import { startDesktopSession, type DesktopSession, type DisplayBackend } from "../../../test-support/desktop-session.ts";
import { startShellDriver, type ShellDriver } from "../../../test-support/shell-driver.ts";
import { invoke } from "./page.ts";

let session: DesktopSession | undefined;
let shell: ShellDriver | undefined;

afterEach(async () => {
  await shell?.stop();
  await session?.stop();
  shell = undefined;
  session = undefined;
});

describe.each<DisplayBackend>(["x11", "wayland"])("on %s", (backend) => {
  it("runs natively and says which backend it draws through", async () => {
    session = await startDesktopSession({ backend });
    shell = await startShellDriver(session);
    const report = await invoke(shell.driver, "window_report");
    expect(report).toEqual({ ok: [expect.objectContaining({ label: "main", visible: true, backend })] });
  });
});
