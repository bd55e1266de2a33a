import { createConnection, createServer, type Server, type Socket } from "node:net";

/**
 * A TCP relay in front of a library server that can be taken down and brought back on the same
 * address: to the app this is a server that stops and restarts, without losing its data.
 */
export interface ServerRelay {
  readonly baseUrl: string;
  /** Refuses new connections and cuts the open ones, as a stopped server does. */
  stop(): Promise<void>;
  resume(): Promise<void>;
  close(): Promise<void>;
}

export async function startServerRelay(targetBaseUrl: string): Promise<ServerRelay> {
  const target = new URL(targetBaseUrl);
  const sockets = new Set<Socket>();
  let server: Server | null = null;

  function listen(port: number): Promise<number> {
    const next = createServer((client) => {
      const upstream = createConnection({ host: target.hostname, port: Number(target.port) });
      for (const socket of [client, upstream]) {
        sockets.add(socket);
        socket.on("close", () => sockets.delete(socket));
        socket.on("error", () => {
          client.destroy();
          upstream.destroy();
        });
      }
      client.pipe(upstream).pipe(client);
    });
    server = next;
    return new Promise((resolve, reject) => {
      next.once("error", reject);
      next.listen(port, "127.0.0.1", () => {
        const address = next.address();
        resolve(typeof address === "object" && address ? address.port : port);
      });
    });
  }

  async function stop(): Promise<void> {
    const running = server;
    server = null;
    if (!running) return;
    for (const socket of sockets) socket.destroy();
    await new Promise<void>((resolve) => running.close(() => resolve()));
  }

  const port = await listen(0);
  return {
    baseUrl: `http://127.0.0.1:${port}`,
    stop,
    async resume() {
      if (!server) await listen(port);
    },
    close: stop,
  };
}
