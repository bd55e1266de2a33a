import { createServer, request as forward, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { Socket } from "node:net";

/** What the proxy can do to one file body on its way to the app. */
export type BodyFault = "cut" | "stall" | "slow" | "flip";

export interface ProxyCounts {
  /** Every request, by path without its query. */
  paths: Record<string, number>;
  /** File bodies asked for, and how many of those asked for a byte range (a resume). */
  fileRequests: number;
  rangeRequests: number;
  /** Bodies a fault was applied to, by fault. */
  applied: Record<BodyFault, number>;
  /** Requests that found no server behind the proxy. */
  refused: number;
}

export interface FaultProxy {
  readonly port: number;
  readonly counts: ProxyCounts;
  /** Applies `fault` to the next `bodies` file bodies large enough to be hurt mid-way. */
  arm(fault: BodyFault, bodies: number): void;
  /** Bodies still waiting for their armed fault. */
  armed(): number;
  /** Caps every file body at this many bytes a second per connection; null lifts the cap. */
  throttle(bytesPerSecond: number | null): void;
  /** When the next request for `path` (without its query) arrives, on the `performance.now()` clock. */
  nextRequest(path: string): Promise<number>;
  /** Cuts every open connection, as a server that died would. */
  cutAll(): void;
  close(): Promise<void>;
}

/** Only bodies at least this long are hurt, so the fault lands mid-body rather than before it. */
const SMALLEST_HURT_BODY = 64 * 1024;
const STALL_MS = 3_000;
const SLOW_BYTES_PER_SECOND = 256 * 1024;

const isFileRequest = (request: IncomingMessage) => request.method === "GET" && (request.url ?? "").startsWith("/files/");

function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

/**
 * An HTTP relay on 127.0.0.1 between the app and the library server that can cut, stall, slow or
 * corrupt file bodies. Everything else passes untouched, Host header included, so the addresses
 * the server signs keep naming the proxy.
 */
export async function startFaultProxy(listenPort: number, targetPort: () => number): Promise<FaultProxy> {
  const counts: ProxyCounts = { paths: {}, fileRequests: 0, rangeRequests: 0, applied: { cut: 0, stall: 0, slow: 0, flip: 0 }, refused: 0 };
  const pending: BodyFault[] = [];
  let cap: number | null = null;
  const sockets = new Set<Socket>();
  const awaited = new Map<string, ((at: number) => void)[]>();

  async function relayBody(upstream: IncomingMessage, response: ServerResponse, fault: BodyFault | undefined, length: number): Promise<void> {
    const faultAt = Math.floor(length * (0.2 + Math.random() * 0.6));
    let sent = 0;
    let hurt = false;
    const started = Date.now();
    upstream.pause();
    for await (const piece of upstream) {
      let chunk = piece as Buffer;
      if (fault && !hurt && sent + chunk.length > faultAt) {
        hurt = true;
        counts.applied[fault] += 1;
        const head = chunk.subarray(0, faultAt - sent);
        if (head.length > 0 && !response.write(head)) await new Promise((resolve) => response.once("drain", resolve));
        sent += head.length;
        chunk = chunk.subarray(head.length);
        if (fault === "cut") {
          upstream.destroy();
          response.socket?.destroy();
          return;
        }
        if (fault === "stall") await sleep(STALL_MS);
        if (fault === "flip" && chunk.length > 0) {
          chunk = Buffer.from(chunk);
          chunk[0] = chunk[0]! ^ 0xff;
        }
      }
      const rate = fault === "slow" && hurt ? SLOW_BYTES_PER_SECOND : cap;
      if (!response.write(chunk)) await new Promise((resolve) => response.once("drain", resolve));
      sent += chunk.length;
      if (rate !== null) {
        const due = started + (sent / rate) * 1000;
        if (due > Date.now()) await sleep(due - Date.now());
      }
      if (response.destroyed) return;
    }
    response.end();
  }

  const server: Server = createServer((incoming, outgoing) => {
    const fileRequest = isFileRequest(incoming);
    const arrived = performance.now();
    const waiting = awaited.get((incoming.url ?? "").split("?")[0]!);
    waiting?.splice(0).forEach((arrive) => arrive(arrived));
    const path = fileRequest ? "/files/*" : (incoming.url ?? "").split("?")[0]!;
    counts.paths[path] = (counts.paths[path] ?? 0) + 1;
    if (fileRequest) {
      counts.fileRequests += 1;
      if (incoming.headers.range) counts.rangeRequests += 1;
    }
    const upstreamRequest = forward(
      { host: "127.0.0.1", port: targetPort(), method: incoming.method, path: incoming.url, headers: incoming.headers },
      (upstream) => {
        outgoing.writeHead(upstream.statusCode ?? 502, upstream.headers);
        const length = Number(upstream.headers["content-length"] ?? 0);
        const fault = fileRequest && length >= SMALLEST_HURT_BODY ? pending.shift() : undefined;
        if (!fileRequest || (fault === undefined && cap === null)) {
          upstream.pipe(outgoing);
          return;
        }
        relayBody(upstream, outgoing, fault, length).catch(() => outgoing.socket?.destroy());
      },
    );
    // With no server behind it the relay drops the connection, as a dead server's port would.
    upstreamRequest.on("error", () => {
      counts.refused += 1;
      outgoing.socket?.destroy();
    });
    incoming.pipe(upstreamRequest);
  });
  server.on("connection", (socket: Socket) => {
    sockets.add(socket);
    socket.once("close", () => sockets.delete(socket));
  });
  await new Promise<void>((resolve, reject) => {
    server.once("error", (error: NodeJS.ErrnoException) =>
      reject(
        error.code === "EADDRINUSE"
          ? new Error(`port ${listenPort}, where the app is built to find the library server, is taken; stop what listens there and run again`)
          : error,
      ),
    );
    server.listen(listenPort, "127.0.0.1", () => resolve());
  });
  return {
    port: listenPort,
    counts,
    arm: (fault, bodies) => {
      for (let body = 0; body < bodies; body += 1) pending.push(fault);
    },
    armed: () => pending.length,
    throttle: (bytesPerSecond) => {
      cap = bytesPerSecond;
    },
    nextRequest: (path) =>
      new Promise((arrive) => {
        const waiting = awaited.get(path) ?? [];
        waiting.push(arrive);
        awaited.set(path, waiting);
      }),
    cutAll: () => sockets.forEach((socket) => socket.destroy()),
    close: () => {
      sockets.forEach((socket) => socket.destroy());
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}
