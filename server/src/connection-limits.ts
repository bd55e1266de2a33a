import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import { isIPv4, type Socket } from "node:net";
import type { FastifyInstance } from "fastify";
import { SECURITY_HEADERS } from "./security-headers.ts";

export interface ConnectionLimits {
  /** A request's headers must have arrived within this long. */
  headersMs: number;
  /** A JSON body must have arrived within this long of its headers; uploads stream for hours and are exempt. */
  bodyMs: number;
  /** A socket on which nothing moves for this long is closed. */
  idleMs: number;
  /** An idle keep-alive socket is closed after this long. */
  keepAliveMs: number;
  maxConnections: number;
  /**
   * Below the global cap, so one client holding idle sockets cannot take every connection from
   * the rest. Trusted proxies carry everybody's connections and meet only the global cap.
   */
  maxConnectionsPerAddress: number;
}

export const PRODUCTION_LIMITS: ConnectionLimits = {
  headersMs: 10_000,
  bodyMs: 15_000,
  idleMs: 30_000,
  keepAliveMs: 5_000,
  maxConnections: 512,
  maxConnectionsPerAddress: 64,
};

declare module "fastify" {
  interface FastifyContextConfig {
    /** The route reads its body as a stream for as long as the transfer takes. */
    streamsBody?: boolean;
  }
}

type Handler = (request: IncomingMessage, response: ServerResponse) => void;

/** "::ffff:10.0.0.1" and "10.0.0.1" are one client. */
export function plainAddress(address: string): string {
  return address.startsWith("::ffff:") && isIPv4(address.slice(7)) ? address.slice(7) : address;
}

/**
 * Counts open connections per client address and turns away those past the cap before the HTTP
 * parser ever sees them. Node offers only the global cap, so the server's own connection handler
 * is taken over and called for the connections that stay.
 */
function capConnectionsPerAddress(server: Server, cap: number, exempt: ReadonlySet<string>): void {
  const open = new Map<string, number>();
  const httpHandlers = server.listeners("connection") as ((socket: Socket) => void)[];
  server.removeAllListeners("connection");
  server.on("connection", (socket: Socket) => {
    const address = plainAddress(socket.remoteAddress ?? "");
    if (!exempt.has(address)) {
      const count = open.get(address) ?? 0;
      if (count >= cap) {
        socket.on("error", () => undefined);
        socket.end(TOO_MANY_CONNECTIONS_ANSWER, () => socket.destroy());
        return;
      }
      open.set(address, count + 1);
      socket.once("close", () => {
        const left = (open.get(address) ?? 1) - 1;
        if (left <= 0) open.delete(address);
        else open.set(address, left);
      });
    }
    for (const handler of httpHandlers) handler.call(server, socket);
  });
}

/** The HTTP server under Fastify, with the limits Node leaves off by default switched on. */
export function limitedServerFactory(limits: ConnectionLimits, trustedProxies: readonly string[]): (handler: Handler) => Server {
  return (handler) => {
    const server = createServer(
      {
        headersTimeout: limits.headersMs,
        // Node's whole-request deadline would cut uploads; JSON bodies get their own below.
        requestTimeout: 0,
        keepAliveTimeout: limits.keepAliveMs,
        connectionsCheckingInterval: Math.min(1_000, limits.headersMs),
      },
      handler,
    );
    server.maxConnections = limits.maxConnections;
    server.setTimeout(limits.idleMs);
    capConnectionsPerAddress(server, limits.maxConnectionsPerAddress, new Set(trustedProxies.map(plainAddress)));
    return server;
  };
}

function rawAnswer(status: number, reason: string, sentence: string): string {
  const body = JSON.stringify({ error: sentence });
  const headers = Object.entries(SECURITY_HEADERS).map(([name, value]) => `${name}: ${value}\r\n`).join("");
  return (
    `HTTP/1.1 ${status} ${reason}\r\nconnection: close\r\ncontent-type: application/json; charset=utf-8\r\n` +
    `cache-control: no-store\r\n${headers}content-length: ${Buffer.byteLength(body)}\r\n\r\n${body}`
  );
}

const TOO_MANY_CONNECTIONS_ANSWER = rawAnswer(
  429,
  "Too Many Requests",
  "Too many connections are open from your network. Close some and try again.",
);

export const BODY_TIMEOUT_ANSWER = rawAnswer(408, "Request Timeout", "The request body arrived too slowly, so the console stopped waiting.");

/** What a client gets when its request cannot even be read: a sentence like every other refusal. */
export function answerClientError(error: NodeJS.ErrnoException, socket: Socket): void {
  if (!socket.writable) {
    socket.destroy();
    return;
  }
  const answer =
    error.code === "HPE_HEADER_OVERFLOW"
      ? rawAnswer(431, "Request Header Fields Too Large", "The request headers are too large.")
      : error.code === "ERR_HTTP_REQUEST_TIMEOUT"
        ? rawAnswer(408, "Request Timeout", "The request arrived too slowly, so the console stopped waiting.")
        : rawAnswer(400, "Bad Request", "The request could not be read.");
  socket.end(answer);
}

/**
 * A body that trickles in holds a socket and its buffered bytes; one that has not arrived within
 * the deadline is answered 408 and its connection closed.
 */
export function registerBodyDeadline(app: FastifyInstance, limits: ConnectionLimits): void {
  app.addHook("onRequest", async (request) => {
    const announced = request.headers["content-length"];
    const hasBody = request.headers["transfer-encoding"] !== undefined || (announced !== undefined && announced !== "0");
    if (!hasBody || request.routeOptions.config.streamsBody) return;
    const socket = request.raw.socket;
    const timer = setTimeout(() => {
      if (!socket.destroyed) socket.end(BODY_TIMEOUT_ANSWER);
      socket.destroySoon();
    }, limits.bodyMs);
    timer.unref();
    const clear = () => clearTimeout(timer);
    request.raw.once("end", clear);
    request.raw.once("close", clear);
  });
}
