import { libraryServerUrl } from "../../app/build-settings.ts";
import { startFaultProxy, type FaultProxy } from "../faults/fault-proxy.ts";
import { startLibraryServer, type LibraryContents, type LibraryServer } from "../faults/library-server.ts";

export interface BenchLibrary {
  server: LibraryServer;
  /** Between the app and the server, on the address the app is built to reach. */
  proxy: FaultProxy;
}

/** The reference server seeded with `contents` for the length of `work`, reached through a relay. */
export async function withLibrary<T>(contents: LibraryContents, work: (library: BenchLibrary) => Promise<T>): Promise<T> {
  const port = Number(new URL(libraryServerUrl).port || 80);
  const server = await startLibraryServer(contents, `http://127.0.0.1:${port}`);
  try {
    const proxy = await startFaultProxy(port, () => server.port);
    try {
      return await work({ server, proxy });
    } finally {
      await proxy.close();
    }
  } finally {
    await server.close();
  }
}
